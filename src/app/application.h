#pragma once

// The program's QApplication: an allocation that fails while an event is
// handled (a key, a click, a timer) ends that command, not the program.

#include <QApplication>

#include <functional>

namespace pagewright {

class Application : public QApplication
{
public:
    Application(int &argc, char **argv);

    // Called once the command that ran out of memory has been left.
    void on_lack_of_memory(std::function<void()> tell) { tell_ = std::move(tell); }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::function<void()> tell_;
};

} // namespace pagewright
