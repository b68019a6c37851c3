// The home screen (frame "fmeMain"): a welcome page on top; below it the level tabs over the
// list of the level's assessment and themes with the learner's progress, and at the right the
// suggested lessons (his weakest phonemes and words). Picking a row asks the main window to open
// its screen.
//
// In the units edition the tabs are its four levels and the list holds the units of the level
// chosen (the level the learner works on, shared with the main window's level tabs), each with
// the learner's progress over its themes; picking a unit offers its exercises.
#pragma once

#include <QFrame>

#include "shell/MainWindow.h"

class QLabel;
class QTextBrowser;

namespace varnolt {

class AppContext;
class GradientPanel;
class ItemList;
class ItemListEntry;
class TabStrip;

class HomeScreen : public QFrame {
    Q_OBJECT
  public:
    explicit HomeScreen(AppContext& context, QWidget* parent = nullptr);

    // Everything the screen shows, for the logged-on learner (run on every visit).
    void refreshLists();
    // The item list for one level (1..3; 1..4 in the units edition).
    void fillItems(int level);
    // The units edition's rows: the units of the level with their progress.
    void fillUnitRows(int level);
    void fillSuggested();
    void showWebPage();
    // The address the welcome page comes from.
    QString webPageAddress() const;

    GradientPanel* pnlWeb;
    QTextBrowser* wbMain;
    TabStrip* tabStrip;
    ItemList* itemList;
    QFrame* pnlSuggested;
    QLabel* lblSuggested;
    ItemList* suggestedList;

  signals:
    // A row was picked: the main window opens its screen (id: the row's assessment, theme,
    // phoneme or learner).
    void destinationRequested(Destination destination, int id);
    // A unit was picked (units edition): the main window offers its exercises.
    void unitRequested(int unitId, int level);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void itemSelected(ItemListEntry* row);
    void tabClicked(int tab);
    void suggestedSelected(ItemListEntry* row);

    AppContext& m_context;
    WidgetStyle m_style;
    bool m_units = false;
};

}  // namespace varnolt
