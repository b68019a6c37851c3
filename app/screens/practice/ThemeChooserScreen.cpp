/*
 * Offers practice in two steps: a list of themes grouped by level with each theme's completion and
 * average, and beside it the exercises, each showing the chosen theme's progress for that kind.
 * Choosing a theme only updates the exercise progress; choosing an exercise then hands the
 * exercise and theme to onOpenExercise. In units mode the exercise column is hidden and the same
 * list shows the course units of one level; choosing a unit, by click or by Enter or Space, goes
 * to onOpenUnit. Progress comes from the shared ProgressTracker, rebuilt for the session's user,
 * accent and currentMale each time a list is shown.
 */
#include "screens/practice/ThemeChooserScreen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "config/AppConfig.h"
#include "config/MessagePresenter.h"
#include "config/Session.h"
#include "data/ContentRepository.h"
#include "data/CourseUnitList.h"
#include "data/ProgressTracker.h"
#include "data/ThemeCatalogue.h"
#include "screens/feedback/PracticeServices.h"
#include "widgets/GradientPanel.h"
#include "widgets/ItemList.h"
#include "widgets/RedrawLock.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

namespace {

// Tag given to every row added to the theme list, themes and units alike.
constexpr quint8 kThemeTag = 1;
// The exercises in the order their rows get progress and visibility set.
constexpr int kExercises[] = {
    ThemeChooserScreen::ExerciseSentences, ThemeChooserScreen::ExerciseWords,
    ThemeChooserScreen::ExerciseRolePlay, ThemeChooserScreen::ExerciseVocabulary,
    ThemeChooserScreen::ExerciseListening};

// The tracker's kind slot of an exercise row: the item types of the database less one
// (sentences 1, words 2, role-play lines 3, vocabulary words 4, listening words 5).
int kindIndexOf(int exercise) {
    return exercise;
}

// A standard label raised to 12-point bold, used for the step headings.
QLabel* stepLabel(const QFont& standard, QWidget* parent, const QString& name,
                  const QString& text) {
    QLabel* label = makeLabel(standard, parent, name, text);
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

ThemeChooserScreen::ThemeChooserScreen(const PracticeServices& services, ProgressTracker& tracker,
                                       QWidget* parent)
    : QFrame(parent), m_services(services), m_tracker(tracker) {
    setObjectName(QStringLiteral("fmeThemes"));
    paintBackground(this, m_services.colour(SkinColour::Background));

    pnlTopGrad = new GradientPanel(this);
    pnlTopGrad->setObjectName(QStringLiteral("pnlTopGrad"));
    pnlTopGrad->setColor1(m_services.colour(SkinColour::Background));
    pnlTopGrad->setColor2(m_services.colour(SkinColour::AltBackground));
    pnlTopGrad->setHorizontal(false);

    auto* step1 = new QWidget(pnlTopGrad);
    lblStep1 = stepLabel(m_services.standardFont(), step1, QStringLiteral("lblStep1"),
                         m_services.text("THEMES_SELECT_STEP1", "Step 1: Choose a theme"));
    themeList = new ItemList(m_services.style(), step1);
    themeList->setObjectName(QStringLiteral("fmeItemListThemes"));
    themeList->setAccessibleName(lblStep1->text());
    themeList->addCaption(QString(), 11, Qt::AlignLeft);
    themeList->addCaption(m_services.text("ITEM", "Item"), 50, Qt::AlignLeft);
    themeList->addCaption(m_services.text("COMPLETED", "Completed"), 119, Qt::AlignRight);
    themeList->addCaption(m_services.text("SCORE", "Score"), 145, Qt::AlignRight);
    themeList->showCaptions();
    // Step 1 selections go through themeSelected, which acts differently in units mode.
    themeList->onItemSelected = [this](ItemListEntry* row) { themeSelected(row); };
    auto* step1Layout = new QVBoxLayout(step1);
    step1Layout->setContentsMargins(0, 0, 0, 0);
    step1Layout->addWidget(lblStep1);
    step1Layout->addWidget(themeList, 1);

    // Enter or Space opens the selected unit again, which the arrow keys alone cannot.
    themeList->installEventFilter(this);

    auto* step2 = new QWidget(pnlTopGrad);
    pnlStep2 = step2;
    step2->setObjectName(QStringLiteral("pnlStep2"));
    lblStep2 = stepLabel(m_services.standardFont(), step2, QStringLiteral("lblStep2"),
                         m_services.text("THEMES_SELECT_STEP2", "Step 2: Choose an exercise"));
    typeList = new ItemList(m_services.style(), step2);
    typeList->setObjectName(QStringLiteral("fmeItemListTypes"));
    typeList->setAccessibleName(lblStep2->text());
    const struct {
        int exercise;
        const char* picture;
        const char* key;
        const char* text;
    } types[] = {
        {ExerciseSentences, "THEMES_SENTENCES_IMAGE", "SENTENCES", "Sentences"},
        {ExerciseWords, "THEMES_WORDS_IMAGE", "WORDS", "Words"},
        {ExerciseRolePlay, "THEMES_ROLEPLAY_IMAGE", "ROLE_PLAY", "Role play"},
        {ExerciseVocabulary, "THEMES_VOCABULARY_IMAGE", "VOCABULARY", "Vocabulary"},
        {ExerciseListening, "THEMES_LISTENING_IMAGE", "LISTENING", "Listening"},
    };
    // Each exercise gets a large row keyed by its exercise value, followed by a divider, so
    // findRow and setLargeItemProgress reach the row by that value.
    for (const auto& type : types) {
        const QString caption = m_services.text(type.key, type.text);
        typeList->addLargeItem(type.exercise, caption, 0, 0, caption,
                               skinPictureFile(m_services.skin, QString::fromLatin1(type.picture)));
        typeList->addDivider();
    }
    typeList->onItemSelected = [this](ItemListEntry* row) { listItemClicked(row); };
    auto* step2Layout = new QVBoxLayout(step2);
    step2Layout->setContentsMargins(0, 0, 0, 0);
    step2Layout->addWidget(lblStep2);
    step2Layout->addWidget(typeList, 1);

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

ThemeChooserScreen::~ThemeChooserScreen() {
    // Cleared so that a selection raised while the lists are torn down does not call into the
    // destroyed screen.
    themeList->onItemSelected = nullptr;
    typeList->onItemSelected = nullptr;
}

ThemeCatalogue* ThemeChooserScreen::catalogue() {
    // The program's catalogue is used as it is. The screen's own catalogue is made on first need
    // and rebuilt from the content repository on every call.
    if (programCatalogue) return programCatalogue;
    if (!m_ownCatalogue) m_ownCatalogue = std::make_unique<ThemeCatalogue>();
    m_ownCatalogue->rebuildCatalogue(m_services.content);
    return m_ownCatalogue.get();
}

void ThemeChooserScreen::showThemes(int themeId) {
    m_showsUnits = false;
    pnlStep2->show();
    const Session& session = m_services.session;
    const int accent = session.currentAccentId;
    m_tracker.buildThemeProgress(session.currentUserId, accent, session.currentMale ? 1 : 0);

    themeList->clear();
    ThemeCatalogue* themes = catalogue();
    const Edition edition = m_services.config.edition;
    const int userLevel = session.currentUserLevel;
    // Levels 1 to 3. A level with no themes for this accent, edition and user level gets no
    // caption row.
    for (int level = 1; level <= 3; ++level) {
        const QList<const ThemeCatalogueEntry*> entries =
            themes->themesForLevel(level, accent, edition, userLevel);
        if (entries.isEmpty()) continue;
        themeList->addCaptionRow(m_services.texts.levelName(level));
        for (const ThemeCatalogueEntry* entry : entries) {
            const auto [average, completion] = m_tracker.themeScore(entry->id);
            themeList->addItem(entry->id, entry->name, kThemeTag, completion, average);
        }
    }
    for (int exercise : kExercises) {
        // Progress is reset to zero until a theme is selected and showTypeProgress fills it in.
        typeList->setLargeItemProgress(exercise, 0, 0);
        // Without canOpenExercise, only exercises whose value is not above ExerciseWords are
        // offered.
        const bool offered = canOpenExercise ? canOpenExercise(exercise)
                                             : exercise <= ExerciseWords;
        if (ItemListEntry* row = typeList->findRow(exercise)) row->setVisible(offered);
    }
    typeList->clearSelection();

    // Choosing a theme only shows its progress, so the program may choose one too.
    int wanted = themeId >= 0 ? themeId : m_selectedThemeId;
    // Asked for -1 with theme 12 remembered, theme 12 is reselected if it is still listed, else
    // the first selectable row is taken; with no rows at all, nothing is selected.
    if (wanted < 0 || !themeList->findRow(wanted))
        wanted = themeList->firstSelectableId();
    // Cleared before selecting, because only themeSelected sets it again; while no theme row is
    // selected, choosing an exercise warns.
    m_selectedThemeId = -1;
    if (wanted >= 0) themeList->selectById(wanted);
}

void ThemeChooserScreen::showUnits(int level, int unitId) {
    m_showsUnits = true;
    m_unitsLevel = level;
    // One full-width list: a unit's exercises are chosen in a dialog of their own.
    pnlStep2->hide();
    typeList->clearSelection();
    const Session& session = m_services.session;
    const int accent = session.currentAccentId;
    m_tracker.buildThemeProgress(session.currentUserId, accent, session.currentMale ? 1 : 0);

    RedrawLock lock(themeList);
    themeList->clear();
    ThemeCatalogue* themes = catalogue();
    // Without programUnits the list stays empty and no unit gets selected.
    if (programUnits) {
        for (const CourseUnit* unit : programUnits->unitsOfLevel(level, accent)) {
            const auto [average, completion] = m_tracker.unitScore(*themes, unit->id);
            themeList->addItem(unit->id, unit->name, kThemeTag, completion, average);
        }
    }
    int wanted = unitId >= 0 ? unitId : m_selectedUnitId;
    if (wanted < 0 || !themeList->findRow(wanted)) wanted = themeList->firstSelectableId();
    m_selectedUnitId = -1;
    if (wanted < 0) return;
    // The flag makes themeSelected record the unit without opening it; without it, every showUnits
    // would open the chosen unit at once.
    m_selectingByProgram = true;
    themeList->selectById(wanted);
    m_selectingByProgram = false;
}

void ThemeChooserScreen::themeSelected(ItemListEntry* row) {
    if (m_showsUnits) {
        // A cleared selection records -1; openUnit ignores a null row.
        m_selectedUnitId = row ? row->id : -1;
        if (!m_selectingByProgram) openUnit(row);
        return;
    }
    m_selectedThemeId = row ? row->id : -1;
    // Only the exercise progress changes here; an exercise opens from listItemClicked.
    showTypeProgress(m_selectedThemeId);
}

void ThemeChooserScreen::openUnit(ItemListEntry* row) {
    if (!row || !onOpenUnit) return;
    const CourseUnit* unit = programUnits ? programUnits->findUnit(row->id) : nullptr;
    // The level falls back to the listed level when there is no unit list or the unit is not
    // found.
    onOpenUnit(row->id, unit ? unit->level : m_unitsLevel);
}

bool ThemeChooserScreen::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the theme list in units mode are handled; everything else goes to
    // QFrame.
    if (watched == themeList && m_showsUnits && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            if (ItemListEntry* row = themeList->selectedRow()) {
                openUnit(row);
                // Consumed so the list does not also act on the key; with no selected row the key
                // passes on.
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

void ThemeChooserScreen::showTypeProgress(int themeId) {
    for (int exercise : kExercises) {
        // One tracker query per exercise for the chosen theme, written into that exercise's row.
        const auto [average, completion] = m_tracker.themeKindProgress(themeId, kindIndexOf(exercise));
        typeList->setLargeItemProgress(exercise, completion, average);
    }
}

void ThemeChooserScreen::listItemClicked(ItemListEntry* row) {
    if (!row) return;
    // An exercise chosen before any theme is deselected, and the learner is told to choose a theme
    // first.
    if (m_selectedThemeId < 0) {
        typeList->clearSelection();
        m_services.messages.showWarning(
            m_services.text("MUST_SELECT", "Please choose an item from the list first."));
        return;
    }
    if (onOpenExercise) onOpenExercise(row->id, m_selectedThemeId);
}

}  // namespace varnolt
