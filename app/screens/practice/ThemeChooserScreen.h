// ThemeChooserScreen: the theme chooser. Step 1 lists the themes level by level with the learner's
// progress in each; step 2 lists the exercises of the chosen theme with his progress in each.
// Every figure is the program's progress tracker's, so the chooser, the home lists and the
// reports agree. Only the exercises whose screens exist are offered (canOpenExercise).
//
// In the units edition the list holds the units of one level instead (one full-width list, the
// exercise types hidden): the level is chosen on the main window's level tabs, and choosing a
// unit opens its exercises (onOpenUnit). A unit the screen selects itself opens nothing.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

#include "screens/feedback/PracticeServices.h"
#include "screens/practice/PracticeLists.h"

class QLabel;

namespace varnolt {

class GradientPanel;
class ItemList;
class ItemListEntry;
class ProgressTracker;
class ThemeCatalogue;
class CourseUnitList;

class ThemeChooserScreen : public QFrame {
    Q_OBJECT
  public:
    // Exercise types in the order of the type list; the row id is the type.
    enum {
        ExerciseSentences = 0,
        ExerciseWords = 1,
        ExerciseRolePlay = 2,
        ExerciseVocabulary = 3,
        ExerciseListening = 4
    };

    ThemeChooserScreen(const PracticeServices& services, ProgressTracker& tracker,
                       QWidget* parent = nullptr);
    ~ThemeChooserScreen() override;

    // The theme list with the theme selected (-1: the remembered one, else the first).
    void showThemes(int themeId);
    // Units edition: the units of the level with the unit selected (-1: the remembered one, else
    // the first), with the learner's progress over each unit's themes.
    void showUnits(int level, int unitId);

    // ---- handlers -----------------------------------------------------------------------------
    void themeSelected(ItemListEntry* row);
    void listItemClicked(ItemListEntry* row);

    int selectedThemeId() const { return m_selectedThemeId; }
    int selectedUnitId() const { return m_selectedUnitId; }
    bool showsUnits() const { return m_showsUnits; }

    // The program's catalogue (null: the screen reads its own at every ShowThemes).
    ThemeCatalogue* programCatalogue = nullptr;
    // Opens an exercise of a theme: (exercise type of the type list, theme id).
    std::function<void(int exercise, int themeId)> onOpenExercise;
    // Whether an exercise's screen exists (unset: sentences and words only); read by showThemes.
    std::function<bool(int exercise)> canOpenExercise;
    // The program's units (units edition; null: none are listed).
    const CourseUnitList* programUnits = nullptr;
    // Opens a unit's exercises: (unit id, its level).
    std::function<void(int unitId, int level)> onOpenUnit;

    GradientPanel* pnlTopGrad;
    QLabel* lblStep1;
    ItemList* themeList;
    QLabel* lblStep2;
    ItemList* typeList;
    QWidget* pnlStep2;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void openUnit(ItemListEntry* row);
    ThemeCatalogue* catalogue();
    void showTypeProgress(int themeId);

    PracticeServices m_services;
    std::unique_ptr<ThemeCatalogue> m_ownCatalogue;
    ProgressTracker& m_tracker;
    int m_selectedThemeId = -1;
    bool m_showsUnits = false;
    int m_unitsLevel = 1;
    int m_selectedUnitId = -1;
    bool m_selectingByProgram = false;
};

}  // namespace varnolt
