/*
 * Records each intercepted message and answers it instead of the screen from construction on,
 * until destruction puts back the interceptor it replaced.
 */
#include "platform/core/MessageRecorder.h"

namespace platform {

MessageRecorder::MessageRecorder()
    : m_previous(MessageService::setInterceptor([this](const Message &m) { return answer(m); }))
{
}

MessageRecorder::~MessageRecorder()
{
    MessageService::setInterceptor(std::move(m_previous));
}

int MessageRecorder::answer(const Message &message)
{
    m_messages.append(message);
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    // A default answer of NoButton means none was set.
    if (m_defaultAnswer != MessageService::NoButton)
        return m_defaultAnswer;
    return message.defaultButton;
}

} // namespace platform
