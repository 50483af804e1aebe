#pragma once

#include <QListView>

// The drop-down list of StdIconDropdown: text on the left, the item's decoration on the right.
class ComboView : public QListView
{
public:
    explicit ComboView(QWidget *parent = nullptr);

protected:
    QStyleOptionViewItem viewOptions() const override;
};
