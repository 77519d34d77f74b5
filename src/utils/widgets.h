#pragma once

#include <QIcon>
#include <QString>
#include <QStyle>
#include <QStyledItemDelegate>

class QWidget;

// Absolute path of a resource: the current working directory (read anew each call) joined with rel.
QString resource_path(const QString& rel);

// Icon from icons/<name>, or the application style's standard icon when no such file exists.
QIcon load_icon(const QString& name, QStyle::StandardPixmap fallback);

// A small non-modal window with a title and a text and no buttons, child of parent, deleted when
// closed and closed after timeout ms. Shows nothing while the main window is shutting down.
void show_temp_message(QWidget* parent, const QString& title, const QString& text, int timeout = 3000);

// The account table's delegate: the inline editor covers the cell and widens to the whole text.
class FullTextEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FullTextEditorDelegate() = default;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
