/*
 * Shows the stored snippet categories as cards and turns clicks and typing into changes of the
 * stored data. A card does not write by itself: it passes a small function to SnippetsView::edit,
 * which applies it to freshly loaded Snippets, saves them and raises the model's revision. The
 * revision signal requests refresh(), which loads once more, matches the cards to the category ids
 * and hands each its category through display(). Two things exist outside the stored data: a
 * card's blank new row, and added_, which carries a new category's id from addCategory() to the
 * refresh that first shows it.
 */
#include "TOVI_Settings/App/Phrases/SnippetsView.h"

#include "TOVI_Settings/App/Shared/FrontendNotice.h"
#include "TOVI_Settings/App/Shared/UnreadableFileNotice.h"
#include "TOVI_Settings/Kit/BareLayout.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/Kit/BorderlessButton.h"
#include "TOVI_Settings/Kit/CommitTextField.h"
#include "TOVI_Settings/Kit/KeyedRows.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/PlateLabel.h"
#include "TOVI_Settings/Kit/SymbolButton.h"
#include "TOVI_Settings/Kit/SymbolMenuButton.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Support/FileError.h"
#include "TOVICore/Support/UUID.h"
#include "TOVICore/Support/Unicode.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tovi {

namespace {

using Edit = std::function<void(const std::function<void(Snippets&)>&)>;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }


// The pointer leads into the vector, so it holds only until categories are added, removed or
// moved. It is null when the id is gone, which callers must check: the data is loaded anew for
// each edit and may have lost the category since the card was drawn.
Snippets::Category* category(Snippets& snippets, const std::string& id) {
    const auto found = std::find_if(snippets.categories.begin(), snippets.categories.end(),
                                    [&](const Snippets::Category& category) { return category.id == id; });
    return found == snippets.categories.end() ? nullptr : &*found;
}

// The button shows only a symbol, so the tip also serves as its name for a screen reader. The
// colour is passed as a function, not as a value.
SymbolButton* iconButton(const QString& symbol, QColor (*color)(), const QString& tip) {
    auto* button = new SymbolButton(symbol, color, 15);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

// The category's quick-menu key on a small rounded square.
PlateLabel* keyBadge() {
    // The size is fixed so that every key takes the same room and the name fields of all cards
    // line up.
    auto* badge =
        new PlateLabel({}, Theme::font(TextStyle::caption, QFont::DemiBold), &Theme::text, &Theme::divider, 1, 5);
    badge->setFixedSize(18, 18);
    badge->setAlignment(Qt::AlignCenter);
    return badge;
}

// Puts the focus in the field and scrolls the pane to it.
void focusAndReveal(QWidget* field) {
    field->setFocus(Qt::OtherFocusReason);
    // Climbs from the field to the nearest enclosing scroll area and stops there; without one, the
    // field just gets the focus.
    for (QWidget* holder = field->parentWidget(); holder; holder = holder->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(holder)) return scroll->ensureWidgetVisible(field);
}

// One category: its header row (key, name, move up, delete), an editable
// row per item (kept by position), at most one new row below them, and the
// button that adds an item. The new row is the pane's alone until it holds
// text: a blank item is never stored.
class CategoryCard : public QWidget {
public:
    // The header row does not exist yet, so badge_, name_ and up_ are null until the first
    // display(). That call must therefore come before focusName().
    CategoryCard(const std::string& id, Edit edit) : id_(id), edit_(std::move(edit)) {
        setObjectName(text(id));
        auto* layout = new QVBoxLayout(this);
        // Room below the card for its shadow.
        layout->setContentsMargins(0, 0, 0, 8);
        rows_ = new KeyedRows(KeyedRows::Style::card);
        layout->addWidget(rows_);
    }

    // The copy is stored first because showRows() counts its items, and the rows are made before
    // the badge, name and arrow are set because the first showRows() creates those widgets. The
    // first category has nothing above it, so its arrow is hidden.
    void display(const Snippets::Category& category, int index) {
        category_ = category;
        position_ = index;
        showRows();
        badge_->setText(SnippetsView::badge(index));
        name_->setValue(text(category.name));
        up_->setVisible(index > 0);
    }

    // Shows the new row (there is one at most) and puts the focus in it.
    void addItem() {
        // Pressing the button again while a new row is open adds no second one: the flag is
        // already set, the keys stay the same and the focus returns to that row.
        newRow_ = true;
        showRows();
        focusAndReveal(itemField(stored()));
    }

    void focusName() {
        focusAndReveal(name_);
        name_->selectAll();
    }

private:
    // Counts the items last displayed, not those in the file. It is also the position of the new
    // row, so a position at or past it means the new row.
    int stored() const { return static_cast<int>(category_.items.size()); }

    // The stored items by position, then the new row at the position the next item takes.
    void showRows() {
        // With two stored items and a new row the keys are header, item0, item1, item2, add. As
        // the keys are positions, deleting item0 of three drops the row item2, and the remaining
        // rows take over the texts that moved up.
        QStringList keys{QStringLiteral("header")};
        for (int i = 0; i < stored() + (newRow_ ? 1 : 0); ++i) keys << QStringLiteral("item%1").arg(i);
        keys << QStringLiteral("add");
        rows_->update(keys, [this](const QString& key) { return makeRow(key); });
        for (int i = 0; i < stored(); ++i) itemField(i)->setValue(text(category_.items[static_cast<size_t>(i)]));
        if (newRow_) itemField(stored())->setValue(QString());
    }

    // The position must belong to a row now shown, since the row is used without a null check.
    // Each item row holds exactly one CommitTextField, which makes the search by type unambiguous.
    CommitTextField* itemField(int position) const {
        return rows_->row(QStringLiteral("item%1").arg(position))->findChild<CommitTextField*>();
    }

    void commitItem(int position, const QString& typed) {
        const std::string item = typed.toStdString();
        // Trimming serves only this test; an item with other text is stored with its surrounding
        // spaces as typed.
        if (trimmingWhitespace(item).empty()) {
            // Not stored: an emptied item keeps its text (its own button deletes it), the new row stays empty.
            CommitTextField* field = itemField(position);
            field->setText(field->value());
            return;
        }
        // With two stored items the new row is item2. After the edit there are three stored items
        // and the last is again item2, so the key does not change. The flag is cleared before the
        // edit so that the refresh does not add a blank item3.
        if (position >= stored()) {
            // The new row becomes the stored item at its position, the same field.
            newRow_ = false;
            edit_([id = id_, item](Snippets& snippets) {
                if (auto* found = category(snippets, id)) found->items.push_back(item);
            });
            return;
        }
        edit_([id = id_, position, item](Snippets& snippets) {
            auto* found = category(snippets, id);
            // The position comes from the last display while the items come from the fresh load,
            // so it is checked again; with fewer items there, the change does nothing.
            if (found && position < static_cast<int>(found->items.size())) found->items[position] = item;
        });
    }

    void deleteItem(int position) {
        // The new row was never stored, so removing it needs no edit, only the rows drawn again
        // without it.
        if (position >= stored()) {
            newRow_ = false;
            showRows();
            return;
        }
        edit_([id = id_, position](Snippets& snippets) {
            auto* found = category(snippets, id);
            if (found && position < static_cast<int>(found->items.size()))
                found->items.erase(found->items.begin() + position);
        });
    }

    QWidget* makeRow(const QString& key) {
        // Called for a key that has no row yet. Fields start out empty here; display() and
        // showRows() fill them afterwards.
        if (key == QLatin1String("header")) return headerRow();
        if (key == QLatin1String("add")) {
            auto* add = new BorderlessButton(QStringLiteral("添加一条"), &Theme::accentText);
            add->setSymbol(QStringLiteral("plus"));
            add->setObjectName(QStringLiteral("addItem"));
            connect(add, &QPushButton::clicked, this, &CategoryCard::addItem);
            auto* row = new QWidget;
            auto* layout = bareRow(row, 0);
            layout->addWidget(add);
            layout->addStretch();
            return row;
        }
        // Skips the four letters of "item": "item12" gives position 12.
        return itemRow(key.mid(4).toInt());
    }

    QWidget* headerRow() {
        auto* row = new QWidget;
        auto* layout = bareRow(row, 8);
        badge_ = keyBadge();
        name_ = new CommitTextField(QString(), QStringLiteral("分类名称"), 180, [this](const QString& typed) {
            edit_([id = id_, name = typed.toStdString()](Snippets& snippets) {
                if (auto* found = category(snippets, id)) found->name = name;
            });
        });
        name_->setObjectName(QStringLiteral("categoryName"));
        name_->setFixedWidth(180);
        up_ = iconButton(QStringLiteral("arrow.up"), &Theme::secondaryText, QStringLiteral("上移（数字键顺序随之变化）"));
        connect(up_, &QAbstractButton::clicked, this, [this] {
            // The position is read at the click, not when the row is built, because a card keeps
            // its header row while its place changes. Position 2 swaps the categories at 2 and 1;
            // the lower bound keeps position - 1 from going below 0.
            edit_([position = position_](Snippets& snippets) {
                auto& categories = snippets.categories;
                if (position >= 1 && position < static_cast<int>(categories.size()))
                    std::swap(categories[position], categories[position - 1]);
            });
        });
        auto* remove = iconButton(QStringLiteral("trash"), &Theme::accentText, QStringLiteral("删除分类"));
        connect(remove, &QAbstractButton::clicked, this, [this] {
            edit_([id = id_](Snippets& snippets) {
                // Removes the category with its items in one step; an id that is already gone
                // leaves the categories as they were.
                std::erase_if(snippets.categories, [&](const Snippets::Category& category) { return category.id == id; });
            });
        });
        layout->addWidget(badge_, 0, Qt::AlignVCenter);
        layout->addWidget(name_, 0, Qt::AlignVCenter);
        layout->addStretch();
        layout->addWidget(up_, 0, Qt::AlignVCenter);
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        return row;
    }

    // The position is fixed for the life of the row. That holds because rows are keyed by
    // position: when items shift, the texts move between rows, not the rows themselves.
    QWidget* itemRow(int position) {
        auto* row = new QWidget;
        auto* layout = bareRow(row, 10);
        auto* field = new CommitTextField(QString(), QStringLiteral("内容"), CommitTextField::noLimit,
                                          [this, position](const QString& typed) { commitItem(position, typed); });
        field->setObjectName(QStringLiteral("item"));
        auto* remove = iconButton(QStringLiteral("minus.circle"), &Theme::accentText, QStringLiteral("删除这一条"));
        connect(remove, &QAbstractButton::clicked, this, [this, position] { deleteItem(position); });
        layout->addWidget(field, 1, Qt::AlignVCenter);
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        return row;
    }

    // Finds the category in freshly loaded data even after it has moved; position_ is used only to
    // move the card up.
    std::string id_;
    Edit edit_;
    // The category as last displayed; edits go to the loaded data and come back here through
    // display().
    Snippets::Category category_;
    int position_ = 0;
    // Whether a blank row follows the stored items. It survives display(), so a refresh caused by
    // another edit leaves the open row in place.
    bool newRow_ = false;
    KeyedRows* rows_;
    PlateLabel* badge_ = nullptr;
    CommitTextField* name_ = nullptr;
    SymbolButton* up_ = nullptr;
};

} // namespace

// Sections appear in the order they are added. The closing refresh() fills the pane for the first
// time and needs emptySection_, categories_ and addButton_ to be set by then.
SnippetsView::SnippetsView(SettingsModel& model, QWidget* parent) : CardForm(parent), model_(model) {
    addSection(QString(), {new PaneHeader(QStringLiteral("常用语"),
                                          QStringLiteral("把常用的内容按分类存好：证件号、手机号、地址、常用回复……打字时长按呼出键 → 1 常用语，数字切换分类，字母直接上屏。"),
                                          QStringLiteral("list.bullet.rectangle"))});
    if (Notice* notice = FrontendNotice::make(model_)) addSection(QString(), {notice});
    UnreadableFileNotice::forSnippets(model_)->addTo(*this);

    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(4);
    auto* title = new ThemeLabel(QStringLiteral("还没有分类"), Theme::font(TextStyle::body, QFont::Medium), &Theme::text);
    emptyColumn->addWidget(title);
    emptyColumn->addWidget(new ThemeLabel(QStringLiteral("从下面选一个常见分类开始，或者新建自己的。"),
                                          Theme::font(TextStyle::caption), &Theme::secondaryText));
    auto* presets = new QHBoxLayout;
    presets->setContentsMargins(0, 6, 0, 0);
    presets->setSpacing(8);
    // Offers at most the first five presets, fewer if there are fewer. They need no check for
    // names in use, because this section shows only while there are no categories; the menu lists
    // the rest.
    for (size_t i = 0; i < 5 && i < Snippets::presetNames.size(); ++i) {
        const std::string name = Snippets::presetNames[i];
        auto* button = new QPushButton(text(name));
        button->setObjectName(QStringLiteral("preset"));
        // The name is captured by value, as the loop's variable is gone by the time of the click.
        connect(button, &QPushButton::clicked, this,
                [this, name] { addCategory(name, false); });
        presets->addWidget(button);
    }
    presets->addStretch();
    emptyColumn->addLayout(presets);
    emptySection_ = addSection(QString(), {empty});
    emptySection_->setObjectName(QStringLiteral("emptyState"));

    // Each card already keeps 8 below itself for its shadow, so 14 here makes 22 between cards.
    categories_ = new KeyedRows(KeyedRows::Style::stack, 22 - 8);
    addSection(QString(), {categories_});

    addButton_ = new SymbolMenuButton(QStringLiteral("folder.badge.plus"), QStringLiteral("添加分类"));
    addButton_->setObjectName(QStringLiteral("addCategory"));
    auto* addRow = new QWidget;
    setPlain(addRow);
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->addWidget(addButton_);
    addLayout->addStretch();
    addSection(QString(), {addRow},
               QStringLiteral("常用语只保存在这台电脑上（tovi/snippets.json，仅本人可读），不上传、不进词库、不提供给 AI。「自定义短语」里的内容会作为最后一个分类「短语」一起显示。"));

    connect(&model_, &SettingsModel::revisionChanged, this, [this] { refreshSoon_.request(); });
    refresh();
}

QString SnippetsView::badge(int index) {
    if (index < 9) return QString::number(index + 1);
    return index == 9 ? QStringLiteral("0") : QStringLiteral("·");
}

QMenu* SnippetsView::addMenu() const { return addButton_->menu(); }

void SnippetsView::edit(const std::function<void(Snippets&)>& change) {
    // When the model is not ready to write, the change is dropped before anything is loaded, and
    // the revision stays as it is.
    if (!model_.readyToWrite()) return;
    Snippets snippets = Snippets::load(model_.paths());
    // The change runs before edit() returns, so a caller's function may capture its local
    // variables by reference, as addCategory() does.
    change(snippets);
    try {
        snippets.save(model_.paths());
    } catch (const std::exception& error) {
        model_.setLastError(userFacingDescription(error));
    }
    // Raised after a failed save too, so the pane goes back to what is stored instead of keeping
    // the unsaved change on screen; the error itself goes to the model.
    model_.setRevision(model_.revision() + 1);
}

void SnippetsView::refresh() {
    const Snippets snippets = Snippets::load(model_.paths());
    emptySection_->setVisible(snippets.categories.empty());

    QStringList ids;
    for (const auto& category : snippets.categories) ids << text(category.id);
    // All rows here come from makeCategory(), which is what makes the casts to CategoryCard below
    // valid.
    categories_->update(ids, [this](const QString& id) { return makeCategory(id); });
    categories_->parentWidget()->setVisible(!snippets.categories.empty());
    for (size_t i = 0; i < snippets.categories.size(); ++i)
        static_cast<CategoryCard*>(categories_->row(ids[i]))->display(snippets.categories[i], static_cast<int>(i));
    // Taken out as it is read, so later refreshes do not pull the focus back to this card. If the
    // category was never stored, there is no card for the id and the request simply lapses.
    if (const auto added = std::exchange(added_, std::nullopt))
        if (auto* card = static_cast<CategoryCard*>(categories_->row(added->id)))
            added->ownName ? card->focusName() : card->addItem();

    QMenu* menu = addButton_->menu();
    // Rebuilt on each refresh, so a preset disappears once a category bears its name and returns
    // when that category is renamed or deleted.
    menu->clear();
    for (const std::string& name : Snippets::presetNames) {
        const bool taken = std::any_of(snippets.categories.begin(), snippets.categories.end(),
                                       [&](const Snippets::Category& category) { return category.name == name; });
        if (taken) continue;
        menu->addAction(text(name), this, [this, name] { addCategory(name, false); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("自定义分类…"), this, [this] { addCategory("新分类", true); });
}

// The category is stored without items; once shown, its new row takes the
// focus, or its name when the user names it.
void SnippetsView::addCategory(const std::string& name, bool ownName) {
    const std::string id = randomUUIDString();
    // Set before the edit, because the edit raises the revision and so requests the refresh that
    // reads it.
    added_ = AddedCategory{text(id), ownName};
    edit([&](Snippets& snippets) { snippets.categories.push_back({id, name, {}}); });
}

QWidget* SnippetsView::makeCategory(const QString& id) {
    return new CategoryCard(id.toStdString(), [this](const std::function<void(Snippets&)>& change) { edit(change); });
}

} // namespace tovi
