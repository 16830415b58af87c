/*
 * Shows warnings as window-modal boxes, opened without waiting for an answer. The kind serves as
 * the box's object name, by which a later call finds the open one among the parent's direct
 * children; a closed box deletes itself, so the next notice builds a new one. The parent must not
 * be null.
 */
#include "app/windows/notices.h"

#include <QMessageBox>

namespace orvelune {

void show_notice(QWidget* parent, const QString& kind, const QString& title, const QString& text,
                 const QString& details) {
    auto* box = parent->findChild<QMessageBox*>(kind, Qt::FindDirectChildrenOnly);
    if (!box) {
        box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box->setObjectName(kind);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
    }
    // A box found open keeps its first title; only the text and details are renewed.
    box->setText(text);
    box->setInformativeText(details);
    box->open();
}

void show_start_failure(QWidget* parent, const QString& reason) {
    show_notice(parent, "start_failure", "Orvelune", "The microphone could not be opened.",
                "The audio system said: " + reason +
                    "\n\nCheck that a microphone is connected and not held by another program, and that the "
                    "sound server is running; then press Start Visualization again. The Input menu lists the "
                    "devices Orvelune can use.");
}

}  // namespace orvelune
