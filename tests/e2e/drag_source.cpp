// A drag source for the end-to-end test, as a file manager is one: a small
// window that, pressed, drags the file named on its command line as a
// text/uri-list (and its path as plain text, as file managers also offer).
// The test moves the real pointer with the button held and lets go over
// Pagewright's window. Prints the action the drop target took, then ends.
//   e2e_drag_source FILE X Y

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source : public QWidget
{
public:
    explicit Source(QString path)
        : path_(std::move(path))
    {
        setWindowTitle(QStringLiteral("drag source"));
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::darkGreen);
        setPalette(colours);
    }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *data = new QMimeData;
        data->setUrls({ QUrl::fromLocalFile(path_) });
        data->setText(path_);
        QDrag drag(this);
        drag.setMimeData(data);
        const Qt::DropAction action = drag.exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("dropped %d\n", int(action));
        std::fflush(stdout);
        QApplication::quit();
    }

private:
    QString path_;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    Source source(QString::fromLocal8Bit(argv[1]));
    source.setGeometry(
        QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]).toInt(), 160, 120);
    source.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return app.exec();
}
