/*
 * Checks a message-box service in two ways. While a MessageRecorder is alive, show() returns an
 * answer without opening any window, and the recorder keeps each call's parent, caption, text,
 * icon and buttons. With no recorder, a real QMessageBox opens, and whenBoxShown inspects and
 * closes it from inside the box's own modal loop. whenBoxShown must be called before show(),
 * because show() does not return until the box is closed.
 */
#include "platform/core/MessageRecorder.h"
#include "platform/core/MessageService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

using platform::Message;
using platform::MessageRecorder;
using platform::MessageService;
using platform::MsgIcon;

namespace {

// Waits (inside the box's own modal loop) for the message box to appear and
// hands it to `act`, which must close it.
void whenBoxShown(std::function<void(QMessageBox *)> act)
{
    // The timer is created on the heap with no parent and removes itself through deleteLater. A
    // local timer would be destroyed before show() starts the modal loop in which the box exists.
    auto *timer = new QTimer;
    // The timer polls every 5 ms because the box is only built later, inside show(). Each tick
    // that finds no box simply waits for the next one.
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        // While the box is still being built, the active modal widget may be missing or may not be
        // shown yet. Both cases count as "not yet".
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The timer is stopped before act runs. act clicks or sends keys, which can process
        // events, and a second timeout must not hand the same box over twice.
        timer->stop();
        timer->deleteLater();
        act(box);
    });
    timer->start();
}

// The texts are sorted so that the comparison does not depend on the order in which the style lays
// out the buttons.
QStringList buttonTexts(const QMessageBox *box)
{
    QStringList texts;
    for (const QAbstractButton *b : box->buttons())
        texts << b->text();
    texts.sort();
    return texts;
}

} // namespace

class TestMessageService : public QObject {
    Q_OBJECT
private slots:
    void recorderKeepsEveryMessageAndAnswers();
    void recorderAnswersFromQueueThenDefault();
    void recordersNestAndRestore();
    void defaultButtonFallsBackToAButtonOfTheBox();
    void realBoxShowsCaptionTextAndButtons_data();
    void realBoxShowsCaptionTextAndButtons();
    void realBoxKeys_data();
    void realBoxKeys();
};

// With a recorder present, a box given only a caption, text and icon answers OK. All three button
// fields of the record are OK. The Cyrillic text checks that the text is stored unchanged.
void TestMessageService::recorderKeepsEveryMessageAndAnswers()
{
    MessageRecorder recorder;
    QWidget parent;
    const int answer = MessageService::show(&parent, "Warning", "Не могу сохранить настройки!",
                                            MsgIcon::Warning);
    QCOMPARE(answer, int(MessageService::OK));
    QCOMPARE(recorder.count(), 1);
    const Message &m = recorder.last();
    QCOMPARE(m.parent, &parent);
    QCOMPARE(m.caption, QString("Warning"));
    QCOMPARE(m.text, QString("Не могу сохранить настройки!"));
    QCOMPARE(m.icon, MsgIcon::Warning);
    QCOMPARE(m.buttons, int(MessageService::OK));
    QCOMPARE(m.defaultButton, int(MessageService::OK));
    QCOMPARE(m.escapeButton, int(MessageService::OK));
}

// The answer comes from three sources in turn. First the queued answer, then the box's default
// button once the queue is empty, then the answer set by setDefaultAnswer, which replaces that
// fallback.
void TestMessageService::recorderAnswersFromQueueThenDefault()
{
    MessageRecorder recorder;
    const int both = MessageService::OK | MessageService::Cancel;
    recorder.enqueueAnswer(MessageService::Cancel);
    QCOMPARE(MessageService::show(nullptr, "Confirm", "Delete record?", MsgIcon::Question, both,
                                  MessageService::OK),
             int(MessageService::Cancel));
    // For an OK|Cancel box with OK as default, the recorded escape button is Cancel.
    QCOMPARE(recorder.last().escapeButton, int(MessageService::Cancel));
    // Queue empty: the box's default button.
    QCOMPARE(MessageService::show(nullptr, "Confirm", "Delete record?", MsgIcon::Question, both,
                                  MessageService::OK),
             int(MessageService::OK));
    recorder.setDefaultAnswer(MessageService::Cancel);
    QCOMPARE(MessageService::show(nullptr, "Confirm", "Delete record?", MsgIcon::Question, both,
                                  MessageService::OK),
             int(MessageService::Cancel));
    // Three calls to show() give three records, and clear() drops all of them.
    QCOMPARE(recorder.count(), 3);
    recorder.clear();
    QCOMPARE(recorder.count(), 0);
}

void TestMessageService::recordersNestAndRestore()
{
    // Recorders stack. The inner one catches messages while it is alive. Once it is destroyed,
    // messages reach the outer one again, which has seen only the "outer" message.
    MessageRecorder outer;
    {
        MessageRecorder inner;
        MessageService::show(nullptr, "a", "inner", MsgIcon::Information);
        QCOMPARE(inner.count(), 1);
    }
    MessageService::show(nullptr, "a", "outer", MsgIcon::Information);
    QCOMPARE(outer.count(), 1);
    QCOMPARE(outer.last().text, QString("outer"));
}

// A default button that is not among the box's buttons falls back to one that is. Here Cancel with
// only OK becomes OK, and a box with NoButton is given an OK button.
void TestMessageService::defaultButtonFallsBackToAButtonOfTheBox()
{
    MessageRecorder recorder;
    MessageService::show(nullptr, "a", "b", MsgIcon::Error, MessageService::OK,
                         MessageService::Cancel);
    QCOMPARE(recorder.last().defaultButton, int(MessageService::OK));
    MessageService::show(nullptr, "a", "b", MsgIcon::Error, MessageService::NoButton,
                         MessageService::NoButton);
    QCOMPARE(recorder.last().buttons, int(MessageService::OK));
}

// Each row pairs a MsgIcon with the QMessageBox::Icon the real box should show, and gives the
// expected button texts already sorted.
void TestMessageService::realBoxShowsCaptionTextAndButtons_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("qtIcon");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("error, OK") << int(MsgIcon::Error) << int(MessageService::OK)
                               << int(QMessageBox::Critical) << QStringList{"OK"};
    QTest::newRow("warning, OK") << int(MsgIcon::Warning) << int(MessageService::OK)
                                 << int(QMessageBox::Warning) << QStringList{"OK"};
    QTest::newRow("question, OK Cancel")
        << int(MsgIcon::Question) << int(MessageService::OK | MessageService::Cancel)
        << int(QMessageBox::Question) << QStringList{"Cancel", "OK"};
    QTest::newRow("information, Cancel") << int(MsgIcon::Information) << int(MessageService::Cancel)
                                         << int(QMessageBox::Information) << QStringList{"Cancel"};
}

void TestMessageService::realBoxShowsCaptionTextAndButtons()
{
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, qtIcon);
    QFETCH(QStringList, texts);

    QString caption, text;
    QStringList shownTexts;
    // The value -1 matches no QMessageBox::Icon, so a box that is never inspected fails the icon
    // comparison.
    int shownIcon = -1;
    bool centred = false;
    bool modal = false;
    whenBoxShown([&](QMessageBox *box) {
        caption = box->windowTitle();
        text = box->text();
        shownIcon = box->icon();
        shownTexts = buttonTexts(box);
        modal = box->isModal();
        const QPoint screenCentre = box->screen()->availableGeometry().center();
        // A tolerance of 2 pixels (Manhattan distance) allows for rounding when an odd-sized frame
        // is centred on the available screen area.
        centred = (box->frameGeometry().center() - screenCentre).manhattanLength() <= 2;
        // Clicking the default button makes show() return the default button's value, which is
        // what the check at the end compares.
        box->defaultButton()->click();
    });
    // The default is OK when the box has OK, otherwise Cancel. For example, the "information,
    // Cancel" row passes Cancel and expects Cancel back.
    const int answer = MessageService::show(nullptr, "Звонбук", "Table1: ошибка.",
                                            MsgIcon(icon), buttons,
                                            (buttons & MessageService::OK) ? MessageService::OK
                                                                           : MessageService::Cancel);
    QCOMPARE(caption, QString("Звонбук"));
    QCOMPARE(text, QString("Table1: ошибка."));
    QCOMPARE(shownIcon, qtIcon);
    QCOMPARE(shownTexts, texts);
    QVERIFY(modal);
    QVERIFY(centred);
    QCOMPARE(answer, (buttons & MessageService::OK) ? int(MessageService::OK)
                                                    : int(MessageService::Cancel));
}

// Enter gives the default button. Escape gives Cancel when the box has it. With only OK, Escape
// also gives OK.
void TestMessageService::realBoxKeys_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    const int both = MessageService::OK | MessageService::Cancel;
    QTest::newRow("OK only, Enter") << int(MessageService::OK) << int(MessageService::OK)
                                    << int(Qt::Key_Return) << int(MessageService::OK);
    QTest::newRow("OK only, Escape") << int(MessageService::OK) << int(MessageService::OK)
                                     << int(Qt::Key_Escape) << int(MessageService::OK);
    QTest::newRow("OK Cancel, Enter") << both << int(MessageService::OK) << int(Qt::Key_Return)
                                      << int(MessageService::OK);
    QTest::newRow("OK Cancel default Cancel, Enter")
        << both << int(MessageService::Cancel) << int(Qt::Key_Return) << int(MessageService::Cancel);
    QTest::newRow("OK Cancel, Escape") << both << int(MessageService::OK) << int(Qt::Key_Escape)
                                       << int(MessageService::Cancel);
}

void TestMessageService::realBoxKeys()
{
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, key);
    QFETCH(int, expected);
    // key is captured by value, so the lambda stored in the polling timer holds its own copy of
    // the row's key.
    whenBoxShown([key](QMessageBox *box) { QTest::keyClick(box, Qt::Key(key)); });
    QCOMPARE(MessageService::show(nullptr, "c", "t", MsgIcon::Warning, buttons, defaultButton),
             expected);
}

QTEST_MAIN(TestMessageService)
#include "tst_message_service.moc"
