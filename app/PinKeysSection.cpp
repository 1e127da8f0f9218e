/*
 * Builds a fixed grid of labels once, in the constructor, and afterwards only replaces their
 * texts. The constructor makes the title, then a heading and key/action label pairs for images and
 * for notes, sized by PinKeys::listing(), and keeps them in m_parts. refresh() fills them by
 * position, first at construction and again after a language change, while lines() reads the
 * labels back.
 */
#include "app/PinKeysSection.h"

#include "lang/Lang.h"
#include "lang/Localize.h"
#include "pins/PinKeys.h"

#include <QGridLayout>
#include <QLabel>

PinKeysSection::PinKeysSection(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 6, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(2);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    int line = 0;
    grid->addWidget(m_title, line++, 0, 1, 2);
    for (const Kind kind : {Kind::image, Kind::note}) {
        Part part{kind, new QLabel(this), {}};
        QFont italic = part.heading->font();
        italic.setItalic(true);
        part.heading->setFont(italic);
        grid->addWidget(part.heading, line++, 0, 1, 2);
        // Only the row count is taken here. With three entries for images, the title is on row 0,
        // the heading on 1, the pairs on 2 to 4 and the notes heading on 5.
        for (std::size_t index = 0; index < PinKeys::listing(kind).size(); ++index) {
            auto* keys = new QLabel(this);
            auto* action = new QLabel(this);
            // Read as one: the keys, then what they do.
            keys->setBuddy(action);
            grid->addWidget(keys, line, 0);
            grid->addWidget(action, line++, 1);
            part.rows.emplace_back(keys, action);
        }
        m_parts.push_back(std::move(part));
    }
    grid->setColumnStretch(1, 1);
    refresh();
    const QPointer<PinKeysSection> self(this);
    // The first call is passed over because refresh() has just set the texts; `self` turns null
    // once the widget is destroyed.
    Lang::shared().subscribe(this, [self, skip = true](AppLanguage) mutable {
        // Later values arrive before they are stored: the texts follow on a later turn.
        if (std::exchange(skip, false) || !self)
            return;
        QMetaObject::invokeMethod(self, &PinKeysSection::refresh, Qt::QueuedConnection);
    });
}

void PinKeysSection::refresh() {
    m_title->setText(L("Trên ghim"));
    for (Part& part : m_parts) {
        part.heading->setText(part.kind == Kind::image ? L("Ảnh ghim") : L("Ghi chú"));
        const std::vector<PinKeys::Listed> listed = PinKeys::listing(part.kind);
        // Rows are never added later, so both bounds are checked in case the listing's length
        // differs from the construction-time one.
        for (std::size_t index = 0; index < part.rows.size() && index < listed.size(); ++index) {
            part.rows[index].first->setText(listed[index].keys);
            part.rows[index].second->setText(listed[index].action);
            part.rows[index].second->setAccessibleName(listed[index].keys + QStringLiteral(": ") +
                                                       listed[index].action);
        }
    }
}

QStringList PinKeysSection::lines() const {
    QStringList said{m_title->text()};
    for (const Part& part : m_parts) {
        said << part.heading->text();
        for (const auto& [keys, action] : part.rows)
            said << keys->text() + u'\t' + action->text();
    }
    return said;
}
