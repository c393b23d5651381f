#pragma once
// The main window: a plain top-level window whose central widget is the view the app fills.

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace qz {

inline constexpr QSize kMainWindowSize{1100, 760};   // logical pixels
inline constexpr QSize kMainWindowMinimum{420, 560}; // logical pixels

// The origin that centres `size` on `workArea` (logical pixels) without ever starting left of or
// above it.
QPoint CenteredOrigin(const QRect& workArea, const QSize& size);

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HostWindow(QWidget* parent = nullptr);
    ~HostWindow() override;

    QWidget* view() const { return view_; }

    // Sized and centred on the primary screen's work area; stays hidden.
    void placeCentred();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* view_;
};

} // namespace qz
