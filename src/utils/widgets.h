#pragma once

#include <QIcon>
#include <QString>
#include <QStyle>
#include <QStyledItemDelegate>

#include <memory>

class QWidget;

// Absolute path of a resource: the current working directory (read anew each call) joined with rel.
QString resource_path(const QString& rel);

// Icon from icons/<name>, or the application style's standard icon when no such file exists.
QIcon load_icon(const QString& name, QStyle::StandardPixmap fallback);

// The icon of an image file, as QIcon(path) gives it, but an image of a file that holds several
// (an .ico) is decoded only when a pixmap is asked for that it serves: a window shows one or two of
// the sizes its icon file holds.
QIcon icon_decoded_on_demand(const QString& path);

// Sets a widget's style sheet unless it already has exactly that text. Qt re-polishes the widget
// and every widget below it on each call, also for the text it already has.
void set_style_sheet(QWidget* widget, const QString& sheet);

// A small non-modal window with a title and a text and no buttons, child of parent, deleted when
// closed and closed after timeout ms. Shows nothing while the main window is shutting down.
void show_temp_message(QWidget* parent, const QString& title, const QString& text, int timeout = 3000);

// The account table's delegate: the inline editor covers the cell and widens to the whole text.
//
// While a column is measured (a MeasuringPass is open), cells that look the same (the same text,
// font, alignment and every other field of their style option but the index) are measured once:
// the style lays out the text of each cell it is asked for, and a long list repeats its folders,
// delays and markers on many rows. The sizes are those the style gives; outside a pass every cell
// is measured anew, so a change of font or style is never served from a stale size.
class FullTextEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FullTextEditorDelegate();
    ~FullTextEditorDelegate() override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    class MeasuringPass {
    public:
        explicit MeasuringPass(const FullTextEditorDelegate& delegate);
        ~MeasuringPass();
        MeasuringPass(const MeasuringPass&) = delete;
        MeasuringPass& operator=(const MeasuringPass&) = delete;

    private:
        const FullTextEditorDelegate& delegate_;
        bool opened_; // false inside a pass already open, which goes on
    };

private:
    struct MeasuredLooks;
    mutable std::unique_ptr<MeasuredLooks> measured_; // set while a pass is open
};
