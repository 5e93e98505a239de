/*
 * Tests the schemas pane by driving real widgets: rows are put in order by their position, buttons
 * are found by label and clicked with the mouse, and the outcome is read back both from the
 * redrawn rows and from the model's store. Each pane test builds its own SchemasPane, a workspace
 * with a shown view on it, while the list helpers are checked without widgets. The pane redraws
 * through events after a model write, so a test must settle() between a change and its next look
 * at the rows; click() and setEnabled() already do so.
 */
#include "TOVI_Settings/App/Input/SchemaRow.h"
#include "TOVI_Settings/App/Input/SchemasView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/Badge.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

using Ids = std::vector<std::string>;

// The rows of a section, in order.
QList<SchemaRow*> rows(QWidget* section) {
    QList<SchemaRow*> found = descendants<SchemaRow>(section);
    // Children come in object-tree order, which need not be what the user sees. Mapping each row's
    // origin into the section gives heights that compare even if rows sit in nested containers.
    std::sort(found.begin(), found.end(), [section](SchemaRow* a, SchemaRow* b) {
        return a->mapTo(section, QPoint()).y() < b->mapTo(section, QPoint()).y();
    });
    return found;
}

Ids ids(const QList<SchemaRow*>& rows) {
    Ids ids;
    for (const SchemaRow* row : rows) ids.push_back(row->id());
    return ids;
}

// Matches the accessible name as well as the text, so a button showing just an icon is found by
// the same label. Gives null if there is no match, which click() turns into a test failure.
QAbstractButton* button(SchemaRow* row, const QString& name) {
    for (auto* candidate : row->findChildren<QAbstractButton*>())
        if (candidate->accessibleName() == name || candidate->text() == name) return candidate;
    return nullptr;
}

// Lets the pane's refresh run and the rows it replaced go.
void settle() {
    QApplication::processEvents();
    // processEvents() does not carry out deleteLater() requests, so they are sent explicitly.
    // Otherwise replaced rows would still be children of the section and rows() would list them
    // beside the new ones. Row pointers taken before this call may dangle after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void click(QAbstractButton* button) {
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // continues with its next statement.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

// The view is built on the workspace's model, so the workspace has to be declared first: it is
// then constructed before the view and destroyed after it.
struct SchemasPane {
    ModelWorkspace workspace;
    SchemasView view{workspace.model()};

    SchemasPane() {
        view.resize(760, 900);
        view.show();
    }
    SettingsModel& model() { return workspace.model(); }
    QList<SchemaRow*> enabled() { return rows(view.enabledSection()); }
    QList<SchemaRow*> available() { return rows(view.availableSection()); }
    // Gives the first row with this id, or null. With repeated ids the later copies are reachable
    // just by index into enabled().
    SchemaRow* enabledRow(const std::string& id) {
        for (SchemaRow* row : enabled())
            if (row->id() == id) return row;
        return nullptr;
    }
    // Writes through the model rather than a separate store, so the pane learns of the change and
    // has redrawn on return.
    void setEnabled(const Ids& list) {
        model().setEnabledSchemas(list);
        settle();
    }
};

TEST(SchemasViewTests, ListHelpers) {
    // Optional on both sides keeps two outcomes apart: nullopt means the move is impossible, as at
    // either end or for an absent id, while an empty list is a valid result, as when the sole
    // schema is removed.
    struct Case {
        const char* name;
        std::optional<Ids> result;
        std::optional<Ids> expected;
    };
    const Ids abc{"a", "b", "c"};
    const Case cases[] = {
        {"up", SchemasView::moved(abc, "b", -1), Ids{"b", "a", "c"}},
        {"down", SchemasView::moved(abc, "b", +1), Ids{"a", "c", "b"}},
        {"first up", SchemasView::moved(abc, "a", -1), std::nullopt},
        {"last down", SchemasView::moved(abc, "c", +1), std::nullopt},
        {"absent", SchemasView::moved(abc, "x", -1), std::nullopt},
        {"first copy moves", SchemasView::moved({"a", "b", "a"}, "a", +1), Ids{"b", "a", "a"}},
        {"remove every copy", SchemasView::removing({"a", "a", "b"}, "a"), Ids{"b"}},
        {"remove absent", SchemasView::removing(abc, "x"), abc},
        {"remove the only one", SchemasView::removing({"a"}, "a"), Ids{}},
        {"enable appends", SchemasView::enabling({"a"}, "b"), Ids{"a", "b"}},
        {"enable into empty", SchemasView::enabling({}, "b"), Ids{"b"}},
        {"enable what is enabled", SchemasView::enabling({"a", "b"}, "b"), Ids{"a", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(SchemasViewTests, AFreshWorkspaceOffersEverySchemaAndEnablingMakesTheDefault) {
    SchemasPane pane;
    ASSERT_TRUE(pane.enabled().isEmpty());
    auto* empty = pane.view.enabledSection()->findChild<QLabel*>(QStringLiteral("empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("尚未启用任何方案"));
    Ids everySchema;
    for (const SchemaInfo& info : SchemaDiscovery::available(pane.model().paths())) everySchema.push_back(info.id);
    EXPECT_EQ(ids(pane.available()), everySchema);
    // Guards the comparison above, which would also hold if discovery found nothing and the pane
    // showed nothing.
    EXPECT_GE(everySchema.size(), 10u);

    SchemaRow* luna = nullptr;
    for (SchemaRow* row : pane.available())
        if (row->id() == "luna_pinyin") luna = row;
    ASSERT_NE(luna, nullptr);
    EXPECT_EQ(luna->title()->text(), QStringLiteral("朙月拼音"));
    EXPECT_EQ(luna->subtitleLabel()->text(), QStringLiteral("luna_pinyin · 佛振 <chen.sst@gmail.com>"));
    // Names and authors come from schema files, so they must be shown literally and not be
    // interpreted as rich text.
    EXPECT_EQ(luna->title()->textFormat(), Qt::PlainText);
    click(button(luna, QStringLiteral("启用")));

    // Checks the generated configuration itself, not just the pane: enabling the first schema
    // writes a list with that one entry.
    EXPECT_EQ(pane.model().store().layers().generatedValue(ConfigTarget::defaultConfig(), "schema_list"),
              ConfigValue::parse("- schema: luna_pinyin"));
    ASSERT_EQ(ids(pane.enabled()), Ids{"luna_pinyin"});
    EXPECT_EQ(pane.view.enabledSection()->findChild<QLabel*>(QStringLiteral("empty")), nullptr);
    SchemaRow* row = pane.enabled().first();
    ASSERT_NE(row->defaultBadge(), nullptr);
    EXPECT_EQ(row->defaultBadge()->text(), QStringLiteral("默认"));
    // One schema: none of its buttons can act.
    for (const QString& name : {QStringLiteral("上移"), QStringLiteral("下移"), QStringLiteral("移除")}) {
        // The button must exist and be disabled; a missing one would otherwise be dereferenced on
        // the next line.
        ASSERT_NE(button(row, name), nullptr) << name.toStdString();
        EXPECT_FALSE(button(row, name)->isEnabled()) << name.toStdString();
    }
    // An enabled schema is never available.
    EXPECT_FALSE(contains(ids(pane.available()), "luna_pinyin"));

    for (SchemaRow* candidate : pane.available())
        if (candidate->id() == "stroke") click(button(candidate, QStringLiteral("启用")));
    ASSERT_EQ(ids(pane.enabled()), (Ids{"luna_pinyin", "stroke"}));
    // A newly enabled schema goes to the end, so it is not the default and can't move down. Moving
    // it up swaps the two, and the badge follows the first place rather than the schema.
    EXPECT_EQ(pane.enabledRow("stroke")->defaultBadge(), nullptr);
    EXPECT_FALSE(button(pane.enabledRow("stroke"), QStringLiteral("下移"))->isEnabled());
    click(button(pane.enabledRow("stroke"), QStringLiteral("上移")));
    EXPECT_EQ(pane.model().store().pendingSchemas(), (Ids{"stroke", "luna_pinyin"}));
    EXPECT_EQ(ids(pane.enabled()), (Ids{"stroke", "luna_pinyin"}));
    EXPECT_NE(pane.enabledRow("stroke")->defaultBadge(), nullptr);
}

TEST(SchemasViewTests, RepeatedIdsAreRemovedTogetherAndMovedByTheirFirstCopy) {
    SchemasPane pane;
    pane.setEnabled({"luna_pinyin", "luna_pinyin", "stroke"});
    ASSERT_EQ(ids(pane.enabled()), (Ids{"luna_pinyin", "luna_pinyin", "stroke"}));
    // Both copies share an id, so the move acts on the first: it swaps places with its twin and
    // the list reads the same as before.
    click(button(pane.enabled()[0], QStringLiteral("下移")));
    EXPECT_EQ(pane.model().store().pendingSchemas(), (Ids{"luna_pinyin", "luna_pinyin", "stroke"}));
    // The third row is stroke. It changes places with the second copy, which leaves one copy on
    // each side of it.
    click(button(pane.enabled()[2], QStringLiteral("上移")));
    EXPECT_EQ(pane.model().store().pendingSchemas(), (Ids{"luna_pinyin", "stroke", "luna_pinyin"}));
    // Removal goes by id, so the copies at both ends go in one click and stroke remains.
    click(button(pane.enabled()[0], QStringLiteral("移除")));
    EXPECT_EQ(pane.model().store().pendingSchemas(), Ids{"stroke"});

    // Removing would leave nothing, so it can't be done.
    pane.setEnabled({"stroke", "stroke"});
    for (SchemaRow* row : pane.enabled()) EXPECT_FALSE(button(row, QStringLiteral("移除"))->isEnabled());
}

// The list changed elsewhere (the tool, an editor) after the pane drew it:
// removing or enabling starts from the list as it is then.
TEST(SchemasViewTests, AListChangedElsewhereKeepsItsChange) {
    SchemasPane pane;
    pane.setEnabled({"luna_pinyin", "stroke"});
    // A copy of the store writes without going through the pane's model. Nothing settles before
    // the click below, so the clicked row still belongs to the list as it was drawn.
    SettingsStore elsewhere = pane.model().store();
    elsewhere.setEnabledSchemas({"luna_pinyin", "stroke", "luna_pinyin_fluency"});
    click(button(pane.enabledRow("stroke"), QStringLiteral("移除")));
    // Had the removal started from the drawn list, luna_pinyin_fluency would be lost here.
    EXPECT_EQ(pane.model().store().pendingSchemas(), (Ids{"luna_pinyin", "luna_pinyin_fluency"}));

    elsewhere.setEnabledSchemas({"bopomofo", "luna_pinyin", "luna_pinyin_fluency"});
    SchemaRow* stroke = nullptr;
    for (SchemaRow* row : pane.available())
        if (row->id() == "stroke") stroke = row;
    ASSERT_NE(stroke, nullptr);
    click(button(stroke, QStringLiteral("启用")));
    // The new order with bopomofo in front survives, and stroke is appended to that list instead
    // of to the one the pane last drew.
    EXPECT_EQ(pane.model().store().pendingSchemas(), (Ids{"bopomofo", "luna_pinyin", "luna_pinyin_fluency", "stroke"}));
}

TEST(SchemasViewTests, RowsShowWhereASchemaComesFromAndWhoWroteIt) {
    SchemasPane pane;
    const auto userDir = pane.model().paths().userDataDir;
    // A user copy of a shipped schema, a user schema without author, and an enabled id without a file.
    writeFile(userDir / "luna_pinyin.schema.yaml", "schema:\n  schema_id: luna_pinyin\n  name: 我的月\n  author: '<b>我</b>'\n");
    // An empty list in place of the author's name counts as no author, so the subtitle checked
    // below is the bare id without a separator.
    writeFile(userDir / "mine.schema.yaml", "schema:\n  schema_id: mine\n  name: 自家\n  author: []\n");
    // The pane was built before these files were written; the refresh this change causes makes it
    // read them.
    pane.setEnabled({"ghost", "luna_pinyin"});

    SchemaRow* ghost = pane.enabledRow("ghost");
    ASSERT_NE(ghost, nullptr);
    // With no file to give a name, the id serves as both title and subtitle. The row still gets
    // the default badge, as that depends on being first and not on the file.
    EXPECT_EQ(ghost->title()->text(), QStringLiteral("ghost"));
    EXPECT_EQ(ghost->subtitleLabel()->text(), QStringLiteral("ghost"));
    EXPECT_EQ(ghost->userTag(), nullptr);
    EXPECT_NE(ghost->defaultBadge(), nullptr);

    SchemaRow* luna = pane.enabledRow("luna_pinyin");
    ASSERT_NE(luna->userTag(), nullptr);
    EXPECT_EQ(luna->userTag()->text(), QStringLiteral("用户"));
    // The user's copy takes precedence over the shipped file of the same id, so its name and
    // author are the ones shown.
    EXPECT_EQ(luna->title()->text(), QStringLiteral("我的月"));
    EXPECT_EQ(luna->subtitleLabel()->text(), QStringLiteral("luna_pinyin · <b>我</b>"));
    EXPECT_EQ(luna->subtitleLabel()->textFormat(), Qt::PlainText);

    SchemaRow* mine = nullptr;
    for (SchemaRow* row : pane.available())
        if (row->id() == "mine") mine = row;
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->subtitleLabel()->text(), QStringLiteral("mine"));
    EXPECT_NE(mine->userTag(), nullptr);
    // Enabled ids stay out of the available section whether they have two files, like luna_pinyin,
    // or none, like ghost.
    EXPECT_FALSE(contains(ids(pane.available()), "luna_pinyin"));
    EXPECT_FALSE(contains(ids(pane.available()), "ghost"));
}

} // namespace
} // namespace tovi::test
