/*
 * Only the item options are overridden, so every row the list view paints has its text on the left
 * and its decoration on the right.
 */
#include "ui/comboview.h"

ComboView::ComboView(QWidget *parent)
    : QListView(parent)
{
}

QStyleOptionViewItem ComboView::viewOptions() const
{
    QStyleOptionViewItem options = QListView::viewOptions();
    options.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    options.decorationAlignment = Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter;
    options.decorationPosition = QStyleOptionViewItem::Right;
    return options;
}
