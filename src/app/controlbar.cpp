#include "app/builder.h"

#include <QFrame>
#include <QGridLayout>
#include <QLayout>
#include <QPushButton>

#include <algorithm>

namespace pagewright {

namespace {

// Lays its items side by side, each at its natural width plus an equal share
// of the spare width, with the same margin on every side of each item. A box
// layout with equal stretch would instead even out the widths.
class ShareSpareRow : public QLayout
{
public:
    ShareSpareRow(QWidget *parent, int margin)
        : QLayout(parent)
        , margin_(margin)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~ShareSpareRow() override { qDeleteAll(items_); }

    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (const QLayoutItem *item : items_) {
            width += item->sizeHint().width() + 2 * margin_;
            height = std::max(height, item->sizeHint().height() + 2 * margin_);
        }
        return { width, height };
    }
    // The window may be made narrower than the buttons; they then shrink alike.
    QSize minimumSize() const override { return { 0, sizeHint().height() }; }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        int spare = rect.width() - sizeHint().width();
        int left = rect.x();
        for (qsizetype i = 0; i < items_.size(); ++i) {
            // Each takes its share of what is left, so stray pixels go to the last.
            const int share = spare / int(items_.size() - i);
            spare -= share;
            const QSize natural = items_[i]->sizeHint();
            const int width = std::max(0, natural.width() + share);
            items_[i]->setGeometry(
                QRect(left + margin_, rect.y() + margin_, width, natural.height()));
            left += width + 2 * margin_;
        }
    }

private:
    QList<QLayoutItem *> items_;
    int margin_;
};

} // namespace

void ProfessionalHTMLBuilder::setup_controls()
{
    auto *controls = new QFrame(root);
    controls->setObjectName(QStringLiteral("controls"));
    controls->setStyleSheet(QStringLiteral("#controls { background-color: #333; }"));
    controls->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    static_cast<QGridLayout *>(root->layout())->addWidget(controls, 1, 0, 1, 2);

    auto *row = new ShareSpareRow(controls, 10);
    const auto add = [&](const QString &text, const QString &colour, Action action) {
        auto *button = new QPushButton(text, controls);
        button->setFont(QFont(QStringLiteral("Arial"), 11, QFont::Bold));
        // A raised border that sinks while pressed, drawn by the style sheet
        // because a native bevel would hide the background colour.
        button->setStyleSheet(QStringLiteral("QPushButton { color: white; background-color: %1;"
                                             " border: 2px outset %1; padding: 4px 11px; }"
                                             " QPushButton:pressed { border-style: inset; }")
                                  .arg(colour));
        // As in the palette: a click leaves the focus where it was.
        button->setFocusPolicy(Qt::TabFocus);
        button->setToolTip(key_hint(action));
        connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        row->addWidget(button);
    };
    add(QStringLiteral("🌐 PREVIEW"), QStringLiteral("#007acc"), &ProfessionalHTMLBuilder::preview);
    add(QStringLiteral("📚 HTML RESOURCE"), QStringLiteral("#6a1b9a"),
        &ProfessionalHTMLBuilder::open_resource);
    add(QStringLiteral("💾 SAVE HTML"), QStringLiteral("#28a745"), &ProfessionalHTMLBuilder::save);
}

} // namespace pagewright
