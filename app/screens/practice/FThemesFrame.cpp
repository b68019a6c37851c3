/*
 * Builds the theme chooser and keeps its two lists in step. showThemes reads the learner's
 * progress and the catalogue, refills the theme list level by level and picks a theme. Choosing a
 * theme goes through themeSelected to showTypeProgress, which writes that theme's progress into
 * the two exercise rows. Clicking an exercise row hands the exercise and the remembered theme to
 * onOpenExercise, or warns when no theme is chosen. m_progress is filled only in showThemes, so
 * selections show what that call last prepared.
 */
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

// Maps a type-list row id to the database item type: ExerciseSentences (0) gives 1 and any other
// value gives 2, so ExerciseWords (1) maps to 2; the two numberings are different.
int itemTypeOf(int exercise) {
    return exercise == TfmeThemes::ExerciseSentences ? kSentenceType : kWordType;
}

QLabel* stepLabel(QWidget* parent, const QString& name, const QString& text) {
    QLabel* label = makeLabel(parent, name, text);
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

TfmeThemes::TfmeThemes(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("fmeThemes"));
    paintBackground(this, skinColour(TSkinColour::Background));

    pnlTopGrad = new TGradPanel(this);
    pnlTopGrad->setObjectName(QStringLiteral("pnlTopGrad"));
    pnlTopGrad->setColor1(skinColour(TSkinColour::Background));
    pnlTopGrad->setColor2(skinColour(TSkinColour::AltBackground));
    pnlTopGrad->setHorizontal(false);

    auto* step1 = new QWidget(pnlTopGrad);
    lblStep1 = stepLabel(step1, QStringLiteral("lblStep1"),
                         uiText("THEMES_SELECT_STEP1", "Step 1: Choose a theme"));
    fmeItemListThemes = new TfmeItemList(step1);
    fmeItemListThemes->setObjectName(QStringLiteral("fmeItemListThemes"));
    fmeItemListThemes->addCaption(QString(), 11, Qt::AlignLeft);
    fmeItemListThemes->addCaption(uiText("ITEM", "Item"), 50, Qt::AlignLeft);
    fmeItemListThemes->addCaption(uiText("COMPLETED", "Completed"), 119, Qt::AlignRight);
    fmeItemListThemes->addCaption(uiText("SCORE", "Score"), 145, Qt::AlignRight);
    fmeItemListThemes->showCaptions();
    fmeItemListThemes->onItemSelected = [this](TfmeItemListItem* row) { themeSelected(row); };
    auto* step1Layout = new QVBoxLayout(step1);
    step1Layout->setContentsMargins(0, 0, 0, 0);
    step1Layout->addWidget(lblStep1);
    step1Layout->addWidget(fmeItemListThemes, 1);

    auto* step2 = new QWidget(pnlTopGrad);
    lblStep2 = stepLabel(step2, QStringLiteral("lblStep2"),
                         uiText("THEMES_SELECT_STEP2", "Step 2: Choose an exercise"));
    fmeItemListTypes = new TfmeItemList(step2);
    fmeItemListTypes->setObjectName(QStringLiteral("fmeItemListTypes"));
    // Each entry's exercise becomes its row id, which listItemClicked later passes on as the
    // exercise.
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
        const QString caption = uiText(type.key, type.text);
        fmeItemListTypes->addLargeItem(type.exercise, caption, 0, 0, caption,
                                       skinPictureFile(QString::fromLatin1(type.picture)));
        fmeItemListTypes->addDivider();
    }
    fmeItemListTypes->onItemSelected = [this](TfmeItemListItem* row) { listItemClicked(row); };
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

// The lists are child widgets, deleted by the QWidget base destructor after this body has run;
// clearing their callbacks first keeps a list from calling back into a half-destroyed screen.
TfmeThemes::~TfmeThemes() {
    fmeItemListThemes->onItemSelected = nullptr;
    fmeItemListTypes->onItemSelected = nullptr;
}

// A catalogue set from outside always wins. Otherwise the screen creates its own once and rebuilds
// it from the database on every call, so each showThemes sees current data; with no database it
// keeps what it last held.
TThemeCatalogue* TfmeThemes::catalogue() {
    if (programCatalogue) return programCatalogue;
    if (!m_ownCatalogue) m_ownCatalogue = std::make_unique<TThemeCatalogue>();
    if (TDatabaseOperations* db = practiceServices.database()) m_ownCatalogue->rebuildCatalogue(*db);
    return m_ownCatalogue.get();
}

void TfmeThemes::showThemes(int themeId) {
    TDatabaseOperations* db = practiceServices.database();
    // Without the utilities module the user id is -1, the edition Standard and the user level 1.
    const int user = dtmUtilities ? dtmUtilities->currentUserId : -1;
    const int accent = currentAccent();
    // Progress is refreshed only when there is a database; otherwise the earlier figures stay.
    if (db) m_progress.prepare(*db, user, accent, currentMale());

    fmeItemListThemes->clear();
    TThemeCatalogue* themes = catalogue();
    const TEdition edition = dtmUtilities ? dtmUtilities->edition : TEdition::Standard;
    const int userLevel = dtmUtilities ? dtmUtilities->currentUserLevel : 1;
    // A level gets a caption row only when it has a theme for this accent, edition and user level;
    // the caption is the database's level name, or just the number.
    for (int level = 1; level <= 3; ++level) {
        const QList<const TThemeCatalogueEntry*> entries =
            themes->themesForLevel(level, accent, edition, userLevel);
        if (entries.isEmpty()) continue;
        fmeItemListThemes->addCaptionRow(db ? db->levelName(level) : QString::number(level));
        for (const TThemeCatalogueEntry* entry : entries) {
            const TTypeProgress p = m_progress.ofTheme(entry->id);
            fmeItemListThemes->addItem(entry->id, entry->name, kThemeTag, p.completed, p.average);
        }
    }
    // No theme is chosen at this point, so both exercise rows go back to zero with no selection.
    for (int exercise : {int(ExerciseSentences), int(ExerciseWords)})
        fmeItemListTypes->setLargeItemProgress(exercise, 0, 0);
    fmeItemListTypes->clearSelection();

    // Choosing a theme only shows its progress, so the program may choose one too.
    int wanted = themeId >= 0 ? themeId : m_selectedThemeId;
    // Example: with themeId -1 and remembered theme 12 no longer listed, the first selectable row
    // is picked; if there is none, wanted stays negative and nothing is selected.
    if (wanted < 0 || !fmeItemListThemes->findRow(wanted))
        wanted = fmeItemListThemes->firstSelectableId();
    // Only themeSelected sets it again; if nothing gets selected it stays -1 and an exercise click
    // brings the warning.
    m_selectedThemeId = -1;
    if (wanted >= 0) fmeItemListThemes->selectById(wanted);
}

void TfmeThemes::themeSelected(TfmeItemListItem* row) {
    // A null row means the selection was cleared, which blanks the exercise progress.
    m_selectedThemeId = row ? row->id : -1;
    showTypeProgress(m_selectedThemeId);
}

void TfmeThemes::showTypeProgress(int themeId) {
    for (int exercise : {int(ExerciseSentences), int(ExerciseWords)}) {
        const TTypeProgress p =
            themeId >= 0 ? m_progress.ofType(themeId, itemTypeOf(exercise)) : TTypeProgress();
        fmeItemListTypes->setLargeItemProgress(exercise, p.completed, p.average);
    }
}

void TfmeThemes::listItemClicked(TfmeItemListItem* row) {
    if (!row) return;
    // The exercise row's highlight is dropped so it does not suggest an exercise was opened.
    if (m_selectedThemeId < 0) {
        fmeItemListTypes->clearSelection();
        if (dtmUtilities)
            dtmUtilities->showWarning(
                uiText("MUST_SELECT", "Please choose an item from the list first."));
        return;
    }
    // row->id is the exercise from the type table, not a database item type.
    if (onOpenExercise) onOpenExercise(row->id, m_selectedThemeId);
}
