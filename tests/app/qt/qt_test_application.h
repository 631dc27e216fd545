#pragma once
// One QApplication for the whole test program, made before the first test and
// destroyed after the last, while main() still runs. Include it in every
// window suite; the registration happens once.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

// gtest shows a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace pagiro::test {

class QtApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        application_ = std::make_unique<QApplication>(argc_, argv_);
        // A test that closes its window must not end the event loops of the
        // tests after it.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "pagiro_qt_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

// gtest owns the environments it is given.
inline ::testing::Environment* const qtApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtApplicationEnvironment>().release());

// Runs the event loop until done() holds or the deadline passes; done() is
// looked at every few milliseconds.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    if (done()) return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > timeout.count()) loop.quit();
    });
    poll.start(5);
    loop.exec();
    return done();
}

// Runs the event loop for this long.
inline void processEventsFor(std::chrono::milliseconds time) {
    processEventsUntil([] { return false; }, time);
}

}  // namespace pagiro::test
