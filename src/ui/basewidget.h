#pragma once

#include <QPoint>
#include <QWidget>

class QPushButton;

// Common base of the installer's frameless windows: dragging with the left button anywhere a child
// does not take the press, and a white card with a soft shadow drawn inside a 10-px margin.
// Derived windows make themselves frameless and translucent with makeFrameless(), once their form is set
// up. Where the desktop does not composite, the margin would show black: there the window shows its card alone.
class BaseWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BaseWidget(QWidget *parent = nullptr);

protected:
    // No system frame, and a see-through margin around the card.
    void makeFrameless();

    // The minimise and close buttons at the card's top right, in the product's images. What a click does
    // is the window's own choice.
    struct WindowButtons {
        QPushButton *minimise;
        QPushButton *close;
    };
    WindowButtons addWindowButtons();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool dragging;
    QPoint dragOffset;
};
