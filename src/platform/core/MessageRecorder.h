#pragma once

#include "platform/core/MessageService.h"

#include <QList>
#include <QQueue>

namespace platform {

// For tests: while alive, answers every message box without showing it and
// keeps a copy of each. Answers come from the queue first; when it is empty,
// the box's default button is pressed (or the fixed default answer, if set).
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    void enqueueAnswer(int button) { m_answers.enqueue(button); }
    void setDefaultAnswer(int button) { m_defaultAnswer = button; }

    const QList<Message> &messages() const { return m_messages; }
    qsizetype count() const { return m_messages.size(); }
    const Message &last() const { return m_messages.constLast(); }
    void clear() { m_messages.clear(); }

private:
    int answer(const Message &message);

    QList<Message> m_messages;
    QQueue<int> m_answers;
    int m_defaultAnswer = MessageService::NoButton;
    MessageService::Interceptor m_previous;
};

} // namespace platform
