#include "utils/widgets.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

QString resource_path(const QString& rel) {
    return QDir::toNativeSeparators(QDir(QDir::currentPath()).absoluteFilePath(rel));
}

QIcon load_icon(const QString& name, QStyle::StandardPixmap fallback) {
    const QString path = resource_path(QStringLiteral("icons/") + name);
    if (QFileInfo::exists(path))
        return QIcon(path);
    return QApplication::style()->standardIcon(fallback);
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
