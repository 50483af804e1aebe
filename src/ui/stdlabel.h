#pragma once

#include <QLabel>

// A label used as a link: it reports every mouse-button release it receives.
class StdLabel : public QLabel
{
    Q_OBJECT

public:
    explicit StdLabel(QWidget *parent = nullptr);

signals:
    void sClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
