// The yardstick for brindo's footprint: the least a Qt Widgets program costs
// to put one small frameless window at the top centre of the screen, as brindo
// puts its character there. Built with brindo's build type and flags.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 32;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                Qt::WindowDoesNotAcceptFocus);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::black));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.setGeometry(screen.x() + (screen.width() - kWidth) / 2, screen.y(), kWidth, kHeight);
    window.show();
    return QApplication::exec();
}
