/*
 * Builds the window's left sidebar: a dark frame in column 0 of the root's grid, holding a scroll
 * area whose content is one fixed-size column. setup_palette fills that column from top to bottom
 * with category headers from cat and coloured buttons from btn, in the order it calls them. Each
 * header or button goes through stack, which wraps it in a centred row with its own margins. Each
 * button runs a builder member function when clicked and takes its tooltip from key_hint.
 * setup_palette needs root to already have a QGridLayout, since it casts the layout to one without
 * checking.
 */
#include "app/builder.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pagewright {

namespace {

// Used by both the sidebar's style sheet and each header's own sheet, so the headers blend into
// the frame behind them.
const QString palette_background = QStringLiteral("#2c3e50");
// Pixels for the content, beside the vertical scroll bar, whose width setup_palette adds on top.
const int panel_width = 280;
// Counted in widths of "0": at 7 pixels each this gives 182 pixels, plus 10 on each side from
// stack, well inside panel_width.
const int button_width_in_characters = 26;

// Places `widget` below what `container` already holds, centred across the
// column, with `margins` of its own around it that add up with its
// neighbours' rather than overlap.
void stack(QWidget *container, QWidget *widget, const QMargins &margins)
{
    auto *row = new QHBoxLayout;
    // The column's spacing is 0, so only these margins separate rows: a header's 2 below and a
    // button's 3 above leave 5 pixels between them.
    row->setContentsMargins(margins);
    row->addWidget(widget, 0, Qt::AlignHCenter);
    // Assumes the container's layout is a box layout, which is the QVBoxLayout that setup_palette
    // gives its content.
    static_cast<QBoxLayout *>(container->layout())->addLayout(row);
}

} // namespace

void ProfessionalHTMLBuilder::setup_palette()
{
    auto *sidebar = new QFrame(root);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    // Selected by name so that the scroll bar keeps the toolkit's own look;
    // a scroll area's background is its viewport's.
    sidebar->setStyleSheet(QStringLiteral(
        "#sidebar, #sidebar > QScrollArea, #scroll_content { background-color: %1; }")
                               .arg(palette_background));
    // With Qt::AlignLeft the sidebar keeps its own width instead of being stretched across the
    // grid column.
    static_cast<QGridLayout *>(root->layout())->addWidget(sidebar, 0, 0, Qt::AlignLeft);

    auto *sidebar_layout = new QHBoxLayout(sidebar);
    sidebar_layout->setContentsMargins(0, 0, 0, 0);
    sidebar_layout->setSpacing(0);

    auto *panel = new QScrollArea(sidebar);
    panel->setFrameShape(QFrame::NoFrame);
    // Clicks on the scroll area then leave the keyboard focus in the editor.
    panel->setFocusPolicy(Qt::NoFocus);
    panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width reserved for it below is never left as an empty strip.
    panel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The content keeps its natural size at the top left; the scroll range
    // then follows its height whenever it is laid out anew.
    panel->setWidgetResizable(false);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // For example, a 15-pixel scroll bar makes the area 295 pixels wide.
    panel->setFixedWidth(panel_width + panel->verticalScrollBar()->sizeHint().width());
    sidebar_layout->addWidget(panel);

    auto *scroll_content = new QFrame;
    scroll_content->setObjectName(QStringLiteral("scroll_content"));
    auto *column = new QVBoxLayout(scroll_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The content takes its layout's size hint, so each row added makes it taller, and the scroll
    // range follows.
    column->setSizeConstraint(QLayout::SetFixedSize);
    panel->setWidget(scroll_content);

    // Each call appends a row through stack, so the order here is the on-screen order.
    cat(scroll_content, QStringLiteral("FILES & SYSTEM"));
    btn(scroll_content, QStringLiteral("📂 OPEN HTML FILE"), &ProfessionalHTMLBuilder::open_file,
        QStringLiteral("#34495e"));
    btn(scroll_content, QStringLiteral("RESET EDITOR"), &ProfessionalHTMLBuilder::reset_code,
        QStringLiteral("#c0392b"));

    cat(scroll_content, QStringLiteral("TYPOGRAPHY"));
    btn(scroll_content, QStringLiteral("H1 Main Title"), &ProfessionalHTMLBuilder::add_h1);
    btn(scroll_content, QStringLiteral("H2 Subtitle"), &ProfessionalHTMLBuilder::add_h2);
    btn(scroll_content, QStringLiteral("H3 Minor Title"), &ProfessionalHTMLBuilder::add_h3);
    btn(scroll_content, QStringLiteral("Paragraph Text"), &ProfessionalHTMLBuilder::add_p);
    btn(scroll_content, QStringLiteral("Bullet List"), &ProfessionalHTMLBuilder::add_list);

    cat(scroll_content, QStringLiteral("LAYOUT & MEDIA"));
    btn(scroll_content, QStringLiteral("Navigation Menu"), &ProfessionalHTMLBuilder::add_nav,
        QStringLiteral("#e74c3c"));
    btn(scroll_content, QStringLiteral("Hero Section"), &ProfessionalHTMLBuilder::add_hero,
        QStringLiteral("#e67e22"));
    btn(scroll_content, QStringLiteral("Insert Image"), &ProfessionalHTMLBuilder::add_img_local,
        QStringLiteral("#3498db"));
    btn(scroll_content, QStringLiteral("Pricing Grid"),
        &ProfessionalHTMLBuilder::add_dynamic_pricing, QStringLiteral("#9b59b6"));
    btn(scroll_content, QStringLiteral("Insert Table"), &ProfessionalHTMLBuilder::add_table,
        QStringLiteral("#e74c3c"));
    btn(scroll_content, QStringLiteral("Plain Columns"),
        &ProfessionalHTMLBuilder::add_plain_columns, QStringLiteral("#9b59b6"));
    btn(scroll_content, QStringLiteral("Columns w/ Divider"),
        &ProfessionalHTMLBuilder::add_columns_with_divider, QStringLiteral("#9b59b6"));
    btn(scroll_content, QStringLiteral("Multi-Column Grid"), &ProfessionalHTMLBuilder::add_columns,
        QStringLiteral("#9b59b6"));
    btn(scroll_content, QStringLiteral("Footer Section"), &ProfessionalHTMLBuilder::add_footer,
        QStringLiteral("#34495e"));

    cat(scroll_content, QStringLiteral("INTERACTIVE"));
    btn(scroll_content, QStringLiteral("Pro Contact Form"), &ProfessionalHTMLBuilder::add_form,
        QStringLiteral("#16a085"));
    btn(scroll_content, QStringLiteral("Radio Buttons"), &ProfessionalHTMLBuilder::add_radio,
        QStringLiteral("#16a085"));
    btn(scroll_content, QStringLiteral("Checkboxes"), &ProfessionalHTMLBuilder::add_check,
        QStringLiteral("#16a085"));
    btn(scroll_content, QStringLiteral("Add Link Button"),
        &ProfessionalHTMLBuilder::add_custom_button, QStringLiteral("#3498db"));

    cat(scroll_content, QStringLiteral("HISTORY"));
    btn(scroll_content, QStringLiteral("↩ UNDO"), &ProfessionalHTMLBuilder::undo_action,
        QStringLiteral("#f39c12"));
    btn(scroll_content, QStringLiteral("↪ REDO"), &ProfessionalHTMLBuilder::redo_action,
        QStringLiteral("#f39c12"));
}

// Adds a small, bold, centred grey label that opens a group, with 15 pixels above it.
void ProfessionalHTMLBuilder::cat(QWidget *container, const QString &text)
{
    auto *header = new QLabel(text, container);
    header->setFont(QFont(QStringLiteral("Arial"), 8, QFont::Bold));
    header->setStyleSheet(
        QStringLiteral("color: #95a5a6; background-color: %1;").arg(palette_background));
    header->setAlignment(Qt::AlignCenter);
    stack(container, header, QMargins(0, 15, 0, 2));
}

void ProfessionalHTMLBuilder::btn(
    QWidget *container, const QString &text, Action action, const QString &colour)
{
    auto *button = new QPushButton(text, container);
    // Border and padding come from the style sheet too: a native bevel would
    // hide the background colour.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background-color: %1; border: none;"
                       " padding: 8px 0px; }"
                       " QPushButton:pressed { background-color: %2; }")
            .arg(colour, QColor(colour).darker(120).name()));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // key_hint returns an empty string for actions it does not list, so those buttons show no
    // tooltip.
    button->setToolTip(key_hint(action));
    // A click leaves the keyboard focus where it was, so typing goes on in
    // the editor; Tab still reaches the button.
    button->setFocusPolicy(Qt::TabFocus);
    // Measured in the width of "0", as character widths usually are.
    button->setFixedWidth(
        button_width_in_characters * button->fontMetrics().horizontalAdvance(u'0'));
    // Calls the stored member pointer on this. With the builder as context, the connection ends if
    // the builder is destroyed first.
    connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    stack(container, button, QMargins(10, 3, 10, 3));
}

} // namespace pagewright
