/*
 * Tests what applying the assistant's answers writes to a workspace: the schema order, page size,
 * layout, sample phrases, usage statistics and the import of an existing folder. Most tests go
 * through the fixture's apply(), which opens a view, edits the answers held in OnboardingState,
 * starts the asynchronous apply and waits for its future. Results are then compared on disk, in
 * the model and in the tool's recorded runs. State and model outlast each view, so a test that
 * applies repeatedly has to reset what the previous round left behind.
 */
#include "TOVI_Settings/App/tests/Onboarding/OnboardingTestSupport.h"

#include <QFuture>

#include <map>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;
using Choices = OnboardingView::Choices;
using Step = OnboardingView::Step;

// The workspace's configuration layers, by name.
std::map<std::string, std::string> layers(const fs::path& userDir) {
    std::map<std::string, std::string> files;
    // Looks at the top level alone and at .yaml files, so tovi/features.json and the phrase table
    // are not covered; tests check those separately.
    for (const auto& entry : fs::directory_iterator(userDir))
        if (entry.path().extension() == ".yaml") files[entry.path().filename()] = readFile(entry.path());
    return files;
}

std::vector<std::string> codes(const CustomPhrases& phrases) {
    std::vector<std::string> found;
    for (const auto& phrase : phrases.phrases) found.push_back(phrase.code);
    return found;
}

std::vector<std::string> sampleCodes() {
    std::vector<std::string> found;
    for (const auto& sample : OnboardingView::samples()) found.push_back(sample.code.toStdString());
    return found;
}

// Loads the answers as the assistant does on the optional-features step,
// changes them, applies them and waits for the end.
class OnboardingApplyTest : public ::testing::Test {
protected:
    // Edits a copy of the answers and stores it back before applying. The view is local, so it
    // must live until the future finishes; waiting with qWaitFor() keeps events running, and gives
    // up after 120000 ms.
    void apply(const std::function<void(Choices&)>& change) {
        state.setStep(Step::smart);
        OnboardingView view(model, state, true, [] {});
        Choices choices = state.choices();
        change(choices);
        state.setChoices(choices);
        const QFuture<void> applying = view.apply();
        ASSERT_TRUE(QTest::qWaitFor([&] { return applying.isFinished(); }, 120000));
        EXPECT_FALSE(state.applying());
    }
    fs::path phraseFile() const { return workspace.userDir() / model.phraseTable().fileName(); }

    // The order matters: model refers to the object the workspace owns, so the workspace must be
    // constructed first and destroyed last.
    AssistantWorkspace workspace;
    SettingsModel& model = *workspace.model;
    OnboardingState state;
};

TEST_F(OnboardingApplyTest, ClickingThroughAddsOnlyTheSamplePhrases) {
    const auto before = layers(workspace.userDir());
    apply([](Choices&) {});
    EXPECT_EQ(state.step(), Step::practice);
    // Unchanged answers leave the configuration exactly as it was, although the step moves on and
    // the phrases are saved.
    EXPECT_EQ(layers(workspace.userDir()), before);
    EXPECT_FALSE(fs::exists(workspace.userDir() / "tovi/features.json"));
    EXPECT_EQ(codes(model.phrases()), sampleCodes());
    EXPECT_EQ(codes(CustomPhrases::load(phraseFile())), sampleCodes());
    EXPECT_FALSE(model.phrasesDirty());
    EXPECT_EQ(sampleCodes().front(), "am");
    EXPECT_EQ(OnboardingView::samples().front(),
              (OnboardingView::Sample{QStringLiteral("am"), QStringLiteral("托维输入法"), QStringLiteral("产品名")}));
}

TEST_F(OnboardingApplyTest, SchemaOrder) {
    const std::vector<std::string> pending = model.store().pendingSchemas();
    // The first case takes the third entry and copies from begin() + 3, so four entries ensure
    // that something follows it. The count below makes sure the second case chooses a schema not
    // yet in the list.
    ASSERT_GE(pending.size(), 4u);
    ASSERT_EQ(std::count(pending.begin(), pending.end(), "double_pinyin_mspy"), 0);
    const struct {
        std::string chosen;
        std::vector<std::string> order;
    } cases[] = {
        {pending[2], [&] {
             // Choosing from the list moves that schema to the front and keeps the others in
             // order: a, b, c, d with c chosen gives c, a, b, d.
             std::vector<std::string> order{pending[2], pending[0], pending[1]};
             order.insert(order.end(), pending.begin() + 3, pending.end());
             return order;
         }()},
        {"double_pinyin_mspy", [&] {
             // A schema that is not in the list is put in front of it, and nothing is dropped.
             std::vector<std::string> order{"double_pinyin_mspy"};
             order.insert(order.end(), pending.begin(), pending.end());
             return order;
         }()},
    };
    for (const auto& c : cases) {
        // The previous case has changed both the list and the answers. The list is restored, and
        // the loaded flag is cleared so that the answers are taken from it again.
        model.setEnabledSchemas(pending);
        state.setLoaded(false);
        apply([&](Choices& choices) { choices.schema = c.chosen; });
        EXPECT_EQ(model.store().pendingSchemas(), c.order) << c.chosen;
    }
}

TEST_F(OnboardingApplyTest, UnchangedAnswersWriteNothing) {
    model.setEnabledSchemas({});
    ASSERT_TRUE(model.store().pendingSchemas().empty());
    // Taken after the list was emptied, so that write belongs to the starting point.
    const auto before = layers(workspace.userDir());
    apply([](Choices& choices) {
        // With no schema enabled, the assistant still offers full pinyin. This is merely the
        // preset answer: leaving it alone must not write it to the list.
        EXPECT_EQ(choices.schema, SchemaDiscovery::fullPinyinSchema);
        const int loaded = choices.pageSize;
        choices.pageSize = 9;
        choices.pageSize = loaded;
        choices.samplePhrases = false;
    });
    EXPECT_EQ(layers(workspace.userDir()), before);
    EXPECT_FALSE(fs::exists(phraseFile()));
    EXPECT_FALSE(fs::exists(workspace.userDir() / "tovi/features.json"));
}

TEST_F(OnboardingApplyTest, OnlyMissingSamplesAreAdded) {
    const struct {
        std::vector<std::string> present;
    } cases[] = {{{"am"}}, {sampleCodes()}};
    for (const auto& c : cases) {
        CustomPhrases existing({}, {});
        existing.header = CustomPhrases::defaultHeader();
        // The text differs from the sample's, yet the code alone decides: a user's phrase under am
        // keeps the sample for am out.
        for (const auto& code : c.present) existing.add(CustomPhrases::Phrase("已有", code));
        existing.save(phraseFile());
        model.setPhrases(existing);
        const auto written = fs::last_write_time(phraseFile());
        // Existing phrases stay first, and the missing samples follow in their own order.
        std::vector<std::string> expected = c.present;
        for (const auto& code : sampleCodes())
            if (std::find(c.present.begin(), c.present.end(), code) == c.present.end()) expected.push_back(code);
        apply([](Choices&) {});
        EXPECT_EQ(codes(CustomPhrases::load(phraseFile())), expected);
        if (expected == c.present) {
            // With every sample code present there is nothing to add, so the file must not even be
            // rewritten with the same content.
            EXPECT_EQ(fs::last_write_time(phraseFile()), written);
        }
    }
}

TEST_F(OnboardingApplyTest, TheSquirrelFolderIsImportedUnlessSwitchedOff) {
    ibusRimeFolder(workspace.home());
    // Declining has to come first, since an import done in an earlier round would leave
    // hasImported() true. The single run counted below also shows that declining did not start the
    // tool.
    for (const bool wanted : {false, true}) {
        state.setLoaded(false);
        apply([&](Choices& choices) {
            EXPECT_TRUE(choices.importSquirrel);
            choices.importSquirrel = wanted;
        });
        EXPECT_EQ(model.hasImported(), wanted);
    }
    const auto runs = workspace.toolRuns();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "import-squirrel"), 1);
    // The samples went into the table the import left.
    const auto found = codes(model.phrases());
    EXPECT_NE(std::find(found.begin(), found.end(), "sqm"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "am"), found.end());
}

TEST_F(OnboardingApplyTest, GoingBackDuringTheImportKeepsTheWrites) {
    ibusRimeFolder(workspace.home());
    state.setStep(Step::smart);
    // Built by hand instead of through apply(), because the view has to be destroyed while the
    // work is still running.
    auto view = std::make_unique<OnboardingView>(model, state, true, [] {});
    Choices choices = state.choices();
    choices.stats = true;
    state.setChoices(choices);
    const QFuture<void> applying = view->apply();
    // Makes sure there is work left to interrupt; otherwise the steps below would prove nothing
    // about leaving midway.
    ASSERT_FALSE(applying.isFinished());
    view->go(-1);
    view.reset();  // the About pane replaced the assistant
    EXPECT_EQ(state.step(), Step::apps);
    ASSERT_TRUE(QTest::qWaitFor([&] { return applying.isFinished(); }, 120000));
    // Finishing leaves the state at smart, one step after apps where the user had gone back to,
    // and not at practice as in an undisturbed run.
    EXPECT_EQ(state.step(), Step::smart);
    EXPECT_TRUE(model.hasImported());
    EXPECT_TRUE(TOVIFeatures::load(model.paths()).usageStats);
    EXPECT_FALSE(state.applying());
}

TEST_F(OnboardingApplyTest, TheAutomaticDeployAppliesPageSizeAndLayout) {
    // Needed before the answers are applied, as this test relies on the model deploying by itself.
    model.resumeAutoDeploy();
    apply([](Choices& choices) {
        choices.pageSize = 9;
        choices.layout = "stacked";
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.deployState().kind == SettingsModel::DeployState::Kind::succeeded; }, 60000))
        << model.deployState().message;
    // Leaves time for a surplus deploy to show up, so the count below proves that both changes
    // shared one run.
    QTest::qWait(800);
    const auto runs = workspace.toolRuns();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "deploy"), 1);
    EXPECT_EQ(workspace.toolGet("menu.page_size"), "menu.page_size = 9  (customized)\n");
    EXPECT_EQ(workspace.toolGet("appearance.candidate_list_layout"),
              "appearance.candidate_list_layout = stacked  (customized)\n");
}

} // namespace
} // namespace tovi::test
