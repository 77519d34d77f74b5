#include "utils/widgets.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// An icon read from a file of several images (an .ico) that decodes an image only when a pixmap
// near its size is asked for: Qt's own file icon decodes every image of the file when it is made,
// though a window shows one or two of them. The pixmaps are those Qt's file icon gives: the image
// used for a size is the one Qt would pick (the smallest at least as large, else the largest; of
// images of one size the one of the deepest original colour depth), and the pixmap is made from it
// by a plain icon that holds the images decoded so far.
class OnDemandIconEngine : public QIconEngine {
public:
    explicit OnDemandIconEngine(const QString& path) : path_(path) {
        QImageReader reader(path);
        const int count = reader.imageCount();
        for (int index = 0; index < count && reader.jumpToImage(index); ++index)
            sizes_.append(reader.size());
        decoded_.resize(sizes_.size(), false);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        decode_for(size);
        return images_.actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        decode_for(size);
        return images_.pixmap(size, 1.0, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        decode_for(rect.size() * painter->device()->devicePixelRatio());
        images_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        if (mode != QIcon::Normal || state != QIcon::Off)
            return sizes;
        for (const QSize& size : sizes_)
            if (!size.isEmpty() && !sizes.contains(size))
                sizes.append(size);
        return sizes;
    }
    qsizetype image_count() const { return sizes_.size(); }

    QIconEngine* clone() const override { return new OnDemandIconEngine(*this); }
    QString key() const override { return QStringLiteral("OnDemandIconEngine"); }
    void virtual_hook(int id, void* data) override {
        if (id == QIconEngine::IsNullHook) {
            *static_cast<bool*>(data) = sizes_.isEmpty();
            return;
        }
        if (id == QIconEngine::ScaledPixmapHook) {
            auto* arg = static_cast<QIconEngine::ScaledPixmapArgument*>(data);
            decode_for(arg->size);
            arg->pixmap = images_.pixmap(arg->size, 1.0, arg->mode, arg->state);
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

private:
    // Decodes the images of the size Qt's file icon would use for `size`, once.
    void decode_for(const QSize& size) {
        const qsizetype best = best_index(size);
        if (best < 0 || decoded_[best])
            return;
        QImage chosen;
        int chosen_depth = -1;
        for (qsizetype index = 0; index < sizes_.size(); ++index) {
            if (sizes_[index] != sizes_[best])
                continue;
            decoded_[index] = true;
            QImageReader reader(path_);
            QImage image;
            if (!reader.jumpToImage(int(index)) || !reader.read(&image))
                continue;
            bool ok = false;
            const int depth = image.text(QStringLiteral("_q_icoOrigDepth")).toInt(&ok);
            if (chosen.isNull() || (ok ? depth : 0) > chosen_depth) {
                chosen = image;
                chosen_depth = ok ? depth : 0;
            }
        }
        if (!chosen.isNull())
            images_.addPixmap(QPixmap::fromImage(chosen));
    }
    qsizetype best_index(const QSize& size) const {
        const qint64 wanted = qint64(size.width()) * size.height();
        qsizetype best = -1;
        qint64 best_area = 0;
        for (qsizetype index = 0; index < sizes_.size(); ++index) {
            const qint64 area = qint64(sizes_[index].width()) * sizes_[index].height();
            if (sizes_[index].isEmpty())
                continue;
            const bool better = best < 0 || (std::min(area, best_area) >= wanted ? area < best_area : area > best_area);
            if (better) {
                best = index;
                best_area = area;
            }
        }
        return best;
    }

    QString path_;
    QList<QSize> sizes_;
    QList<bool> decoded_;
    QIcon images_;
};

} // namespace

QString resource_path(const QString& rel) {
    return QDir::toNativeSeparators(QDir(QDir::currentPath()).absoluteFilePath(rel));
}

QIcon load_icon(const QString& name, QStyle::StandardPixmap fallback) {
    const QString path = resource_path(QStringLiteral("icons/") + name);
    if (QFileInfo::exists(path))
        return QIcon(path);
    return QApplication::style()->standardIcon(fallback);
}

QIcon icon_decoded_on_demand(const QString& path) {
    auto engine = std::make_unique<OnDemandIconEngine>(path);
    if (engine->image_count() == 0)
        return QIcon(path);
    return QIcon(engine.release());
}

void set_style_sheet(QWidget* widget, const QString& sheet) {
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

void show_temp_message(QWidget* parent, const QString& title, const QString& text, int timeout) {
    // The main window carries its shutdown flag as a property; any other parent counts as running.
    if (parent != nullptr && parent->property("_shutting_down").toBool())
        return;
    auto* message = new QDialog(parent);
    message->setWindowTitle(title);
    message->setModal(false);
    message->setAttribute(Qt::WA_DeleteOnClose);
    // The time the message stays open, readable by whoever inspects the window.
    message->setProperty("timeout_ms", timeout);
    auto* layout = new QVBoxLayout(message);
    layout->addWidget(new QLabel(text, message));
    QTimer::singleShot(timeout, message, &QDialog::close);
    message->show();
}

void FullTextEditorDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const {
    const QFontMetrics metrics = editor->fontMetrics();
    const QString text = index.data(Qt::DisplayRole).toString();
    const int required_width = metrics.horizontalAdvance(text) + 20;
    QRect rect = option.rect;
    rect.setWidth(std::max(rect.width(), required_width));
    editor->setGeometry(rect);
}

namespace {

// Everything of a cell's style option that a style can size it by: all but the cell's index.
struct CellLook {
    explicit CellLook(const QStyleOptionViewItem& option)
        : font(option.font), icon(option.icon.cacheKey()), palette(option.palette.cacheKey()),
          background(option.backgroundBrush), rect(option.rect), decoration_size(option.decorationSize),
          locale(option.locale), features(int(option.features)), state(int(option.state)),
          direction(int(option.direction)), display_alignment(int(option.displayAlignment)),
          decoration_alignment(int(option.decorationAlignment)), decoration_position(int(option.decorationPosition)),
          elide(int(option.textElideMode)), check_state(int(option.checkState)), position(int(option.viewItemPosition)),
          show_decoration_selected(option.showDecorationSelected) {}
    bool operator==(const CellLook&) const = default;

    QFont font;
    qint64 icon;
    qint64 palette;
    QBrush background;
    QRect rect;
    QSize decoration_size;
    QLocale locale;
    int features;
    int state;
    int direction;
    int display_alignment;
    int decoration_alignment;
    int decoration_position;
    int elide;
    int check_state;
    int position;
    bool show_decoration_selected;
};

} // namespace

// The sizes measured in the open pass, by the cell's text, then by the rest of its look.
struct FullTextEditorDelegate::MeasuredLooks {
    QHash<QString, std::vector<std::pair<CellLook, QSize>>> by_text;
};

FullTextEditorDelegate::FullTextEditorDelegate() = default;
FullTextEditorDelegate::~FullTextEditorDelegate() = default;

FullTextEditorDelegate::MeasuringPass::MeasuringPass(const FullTextEditorDelegate& delegate)
    : delegate_(delegate), opened_(!delegate.measured_) {
    if (opened_)
        delegate_.measured_ = std::make_unique<MeasuredLooks>();
}

FullTextEditorDelegate::MeasuringPass::~MeasuringPass() {
    if (opened_)
        delegate_.measured_.reset();
}

QSize FullTextEditorDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!measured_ || index.data(Qt::SizeHintRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const CellLook look(cell);
    std::vector<std::pair<CellLook, QSize>>& same_text = measured_->by_text[cell.text];
    for (const auto& [seen, size] : same_text)
        if (seen == look)
            return size;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    same_text.emplace_back(look, size);
    return size;
}
