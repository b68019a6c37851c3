#include "screens/practice/FThemesFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "data/DatabaseOperations.h"
#include "data/ThemeCatalogue.h"
#include "screens/components/CItemListFrame.h"
#include "screens/components/SkinPictures.h"
#include "screens/components/TGradientPanel.h"
#include "screens/feedback/FeedbackCommon.h"
#include "shell/DUtilitiesDatamodule.h"

namespace {

constexpr quint8 kThemeTag = 1;
// Item types of the database for the exercise rows.
constexpr int kSentenceType = 1;
constexpr int kWordType = 2;

int itemTypeOf(int exercise) {
    return exercise == TfmeThemes::ExerciseSentences ? kSentenceType : kWordType;
}

QLabel* stepLabel(QWidget* parent, const QString& name, const QString& text) {
    QLabel* label = MakeLabel(parent, name, text);
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

TfmeThemes::TfmeThemes(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("fmeThemes"));
    PaintBackground(this, SkinColour(TSkinColour::Background));

    pnlTopGrad = new TGradPanel(this);
    pnlTopGrad->setObjectName(QStringLiteral("pnlTopGrad"));
    pnlTopGrad->SetColor_1(SkinColour(TSkinColour::Background));
    pnlTopGrad->SetColor_2(SkinColour(TSkinColour::AltBackground));
    pnlTopGrad->SetHorizontal(false);

    auto* step1 = new QWidget(pnlTopGrad);
    lblStep1 = stepLabel(step1, QStringLiteral("lblStep1"),
                         UiText("THEMES_SELECT_STEP1", "Step 1: Choose a theme"));
    fmeItemListThemes = new TfmeItemList(step1);
    fmeItemListThemes->setObjectName(QStringLiteral("fmeItemListThemes"));
    fmeItemListThemes->AddCaption(QString(), 11, Qt::AlignLeft);
    fmeItemListThemes->AddCaption(UiText("ITEM", "Item"), 50, Qt::AlignLeft);
    fmeItemListThemes->AddCaption(UiText("COMPLETED", "Completed"), 119, Qt::AlignRight);
    fmeItemListThemes->AddCaption(UiText("SCORE", "Score"), 145, Qt::AlignRight);
    fmeItemListThemes->ShowCaptions();
    fmeItemListThemes->OnItemSelected = [this](TfmeItemListItem* row) { ThemeSelected(row); };
    auto* step1Layout = new QVBoxLayout(step1);
    step1Layout->setContentsMargins(0, 0, 0, 0);
    step1Layout->addWidget(lblStep1);
    step1Layout->addWidget(fmeItemListThemes, 1);

    auto* step2 = new QWidget(pnlTopGrad);
    lblStep2 = stepLabel(step2, QStringLiteral("lblStep2"),
                         UiText("THEMES_SELECT_STEP2", "Step 2: Choose an exercise"));
    fmeItemListTypes = new TfmeItemList(step2);
    fmeItemListTypes->setObjectName(QStringLiteral("fmeItemListTypes"));
    const struct {
        int exercise;
        const char* picture;
        const char* key;
        const char* text;
    } types[] = {
        {ExerciseSentences, "THEMES_SENTENCES_IMAGE", "SENTENCES", "Sentences"},
        {ExerciseWords, "THEMES_WORDS_IMAGE", "WORDS", "Words"},
    };
    for (const auto& type : types) {
        const QString caption = UiText(type.key, type.text);
        fmeItemListTypes->AddLargeItem(type.exercise, caption, 0, 0, caption,
                                       SkinPictureFile(QString::fromLatin1(type.picture)));
        fmeItemListTypes->AddDivider();
    }
    fmeItemListTypes->OnItemSelected = [this](TfmeItemListItem* row) { ListItemClicked(row); };
    auto* step2Layout = new QVBoxLayout(step2);
    step2Layout->setContentsMargins(0, 0, 0, 0);
    step2Layout->addWidget(lblStep2);
    step2Layout->addWidget(fmeItemListTypes, 1);

    // The two steps side by side in equal halves.
    auto* steps = new QHBoxLayout(pnlTopGrad);
    steps->setContentsMargins(12, 12, 12, 12);
    steps->setSpacing(12);
    steps->addWidget(step1, 1);
    steps->addWidget(step2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlTopGrad);
}

TfmeThemes::~TfmeThemes() {
    fmeItemListThemes->OnItemSelected = nullptr;
    fmeItemListTypes->OnItemSelected = nullptr;
}

TThemeCatalogue* TfmeThemes::catalogue() {
    if (Catalogue) return Catalogue;
    if (!ownCatalogue) ownCatalogue = std::make_unique<TThemeCatalogue>();
    if (TDatabaseOperations* db = PracticeServices.Database()) ownCatalogue->RebuildCatalogue(*db);
    return ownCatalogue.get();
}

void TfmeThemes::ShowThemes(int themeId) {
    TDatabaseOperations* db = PracticeServices.Database();
    const int user = dtmUtilities ? dtmUtilities->CurrentUserId : -1;
    const int accent = CurrentAccent();
    if (db) progress.Prepare(*db, user, accent, CurrentMale());

    fmeItemListThemes->Clear();
    TThemeCatalogue* themes = catalogue();
    const TEdition edition = dtmUtilities ? dtmUtilities->Edition : TEdition::Standard;
    const int userLevel = dtmUtilities ? dtmUtilities->CurrentUserLevel : 1;
    for (int level = 1; level <= 3; ++level) {
        const QList<const TThemeCatalogueEntry*> entries =
            themes->ThemesForLevel(level, accent, edition, userLevel);
        if (entries.isEmpty()) continue;
        fmeItemListThemes->AddCaptionRow(db ? db->LevelName(level) : QString::number(level));
        for (const TThemeCatalogueEntry* entry : entries) {
            const TTypeProgress p = progress.OfTheme(entry->Id);
            fmeItemListThemes->AddItem(entry->Id, entry->Name, kThemeTag, p.Completed, p.Average);
        }
    }
    for (int exercise : {int(ExerciseSentences), int(ExerciseWords)})
        fmeItemListTypes->SetLargeItemProgress(exercise, 0, 0);
    fmeItemListTypes->ClearSelection();

    // Choosing a theme only shows its progress, so the program may choose one too.
    int wanted = themeId >= 0 ? themeId : selectedThemeId;
    if (wanted < 0 || !fmeItemListThemes->FindRow(wanted))
        wanted = fmeItemListThemes->FirstSelectableId();
    selectedThemeId = -1;
    if (wanted >= 0) fmeItemListThemes->SelectById(wanted);
}

void TfmeThemes::ThemeSelected(TfmeItemListItem* row) {
    selectedThemeId = row ? row->Id : -1;
    showTypeProgress(selectedThemeId);
}

void TfmeThemes::showTypeProgress(int themeId) {
    for (int exercise : {int(ExerciseSentences), int(ExerciseWords)}) {
        const TTypeProgress p =
            themeId >= 0 ? progress.OfType(themeId, itemTypeOf(exercise)) : TTypeProgress();
        fmeItemListTypes->SetLargeItemProgress(exercise, p.Completed, p.Average);
    }
}

void TfmeThemes::ListItemClicked(TfmeItemListItem* row) {
    if (!row) return;
    if (selectedThemeId < 0) {
        fmeItemListTypes->ClearSelection();
        if (dtmUtilities)
            dtmUtilities->ShowWarning(
                UiText("MUST_SELECT", "Please choose an item from the list first."));
        return;
    }
    if (OnOpenExercise) OnOpenExercise(row->Id, selectedThemeId);
}
