/*
 * Draws a progress line on standard error and erases it again. Step decides whether a redraw is
 * due, erases the old line and prints what Line composes for the terminal's present width; the
 * destructor erases what is left. drawn_ ties them together: it is true while a line stands on the
 * terminal, so Clear writes nothing when there is nothing to erase.
 */
#include "tools/render/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);

// Rounds to whole seconds before splitting, so the carry reaches the minutes: 59.6 gives 1:00, and
// 3725 gives 1:02:05.
QString ClockText(double seconds) {
    const auto s = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

int TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

} // namespace

TProgressBar::TProgressBar(int64_t total, bool shown)
    : total_(total), shown_(shown), start_(Clock::now()), lastDraw_(start_) {}

TProgressBar::~TProgressBar() {
    Clear();
}

QString TProgressBar::Line(int64_t done, int64_t total, double seconds, int width) {
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const QString speed = QStringLiteral("%1 fps").arg(fps, 0, 'f', 1);
    if (total <= 0) return QStringLiteral("frame %1  %2").arg(done).arg(speed);
    // The speed above keeps the real count; the clamp stops the share passing 100% and the time
    // left going negative when more frames come than expected.
    done = std::min(done, total);
    const double part = static_cast<double>(done) / static_cast<double>(total);
    const QString left =
        fps > 0 ? ClockText(static_cast<double>(total - done) / fps) : QStringLiteral("-:--");
    const QString figures = QStringLiteral(" %1%  %2  %3 left")
                                .arg(static_cast<int>(std::floor(part * 100)), 3)
                                .arg(speed, left);
    // Two columns go to the brackets and one stays free, so the cursor does not wrap to a new
    // line. With 26 characters of figures, 40 columns leave 11 cells, and 80 columns leave 51, cut
    // to 40.
    const int bar = std::clamp(width - 1 - static_cast<int>(figures.size()) - 2, 0, 40);
    if (bar < 5) return figures.trimmed();
    const int filled = static_cast<int>(std::floor(part * bar));
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
           QString(bar - filled, QLatin1Char('.')) + QLatin1Char(']') + figures;
}

void TProgressBar::Step(int64_t done) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    // After a Clear the next Step draws at once, however recent the last drawing was.
    if (drawn_ && now - lastDraw_ < kRedraw) return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // The bar goes before standard output is flushed, so the buffered lines start on an empty line
    // and not behind the bar.
    Clear();
    std::fflush(stdout);
    const QByteArray line = Line(done, total_, seconds, TerminalWidth()).toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void TProgressBar::Clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}
