// TfmeThemes: the theme chooser. Step 1 lists the themes level by level with the learner's
// progress in each; step 2 lists the exercises of the chosen theme with his progress in each.
// Only the exercises whose screens exist are offered: sentences and words.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

#include "screens/practice/PracticeLists.h"

class QLabel;
class TGradPanel;
class TfmeItemList;
class TfmeItemListItem;
class TThemeCatalogue;

class TfmeThemes : public QFrame {
    Q_OBJECT
  public:
    // Exercise types in the order of the type list; the row id is the type.
    enum { ExerciseSentences = 0, ExerciseWords = 1 };

    explicit TfmeThemes(QWidget* parent = nullptr);
    ~TfmeThemes() override;

    // The theme list with the theme selected (-1: the remembered one, else the first).
    void ShowThemes(int themeId);

    // ---- handlers -----------------------------------------------------------------------------
    void ThemeSelected(TfmeItemListItem* row);
    void ListItemClicked(TfmeItemListItem* row);

    int SelectedThemeId() const { return selectedThemeId; }

    // The program's catalogue (null: the screen reads its own at every ShowThemes).
    TThemeCatalogue* Catalogue = nullptr;
    // Opens an exercise of a theme: (exercise type of the type list, theme id).
    std::function<void(int exercise, int themeId)> OnOpenExercise;

    TGradPanel* pnlTopGrad;
    QLabel* lblStep1;
    TfmeItemList* fmeItemListThemes;
    QLabel* lblStep2;
    TfmeItemList* fmeItemListTypes;

  private:
    TThemeCatalogue* catalogue();
    void showTypeProgress(int themeId);

    std::unique_ptr<TThemeCatalogue> ownCatalogue;
    TThemeProgress progress;
    int selectedThemeId = -1;
};
