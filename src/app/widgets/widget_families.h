#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <optional>

namespace orvelune {

// Three kinds of widget make up the windows. Themed widgets carry the dark
// green look and answer to the restyle pass; classic widgets are plain Qt
// widgets; themed classic widgets are the styled group box and its children.
// The kind is a property, so the application stylesheet can select on it.
enum class WidgetFamily { Themed, Classic, ThemedClassic };

void set_widget_family(QWidget* widget, WidgetFamily family);
WidgetFamily widget_family(const QWidget* widget);

class ThemedWindow : public QWidget {
public:
    explicit ThemedWindow(QWidget* parent = nullptr);
};

class ThemedFrame : public QFrame {
public:
    explicit ThemedFrame(QWidget* parent = nullptr);
};

class ThemedLabel : public QLabel {
public:
    explicit ThemedLabel(const QString& text, QWidget* parent = nullptr);
};

class ThemedEntry : public QLineEdit {
public:
    explicit ThemedEntry(QWidget* parent = nullptr);
};

class ThemedTextBox : public QPlainTextEdit {
public:
    explicit ThemedTextBox(QWidget* parent = nullptr);
};

// A rounded button with a fill colour and a hover colour. Width and height are
// the least size: a longer text widens the button. Settings left out of a
// configure() call keep their values.
class ThemedButton : public QPushButton {
public:
    struct Settings {
        std::optional<QFont> font;
        std::optional<int> corner_radius;
        std::optional<QString> fg_color;
        std::optional<QString> hover_color;
        std::optional<int> width;
        std::optional<int> height;
    };

    explicit ThemedButton(const QString& text, QWidget* parent = nullptr);
    void configure(const Settings& settings);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QSize least_size() const { return least_size_; }
    int corner_radius() const { return corner_radius_; }
    const QString& fg_color() const { return fg_color_; }
    const QString& hover_color() const { return hover_color_; }

private:
    void apply_look();

    QSize least_size_{140, 28};
    int corner_radius_ = 6;
    QString fg_color_ = "#2FA572";
    QString hover_color_ = "#106A43";
};

}  // namespace orvelune
