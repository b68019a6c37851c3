// The home screen (frame "fmeMain"): a welcome page on top; below it the level tabs over the
// list of the level's assessment and themes with the learner's progress, and at the right the
// suggested lessons (his weakest phonemes and words). Picking a row opens its screen.
#pragma once

#include <QFrame>

class QLabel;
class QTextBrowser;
class TGradPanel;
class TfmeItemList;
class TfmeItemListItem;
class TfmeThreeTabs;

class TfmeMain : public QFrame {
    Q_OBJECT
  public:
    explicit TfmeMain(QWidget* parent = nullptr);

    // Everything the screen shows, for the logged-on learner (run on every visit).
    void refreshLists();
    // The item list for one level (1..3).
    void fillItems(int level);
    void fillSuggested();
    void showWebPage();
    // The address the welcome page comes from.
    QString webPageAddress() const;

    TGradPanel* pnlWeb;
    QTextBrowser* wbMain;
    TfmeThreeTabs* fmeThreeTabs;
    TfmeItemList* fmeItemListItems;
    QFrame* pnlSuggested;
    QLabel* lblSuggested;
    TfmeItemList* fmeItemListSuggested;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void itemSelected(TfmeItemListItem* row);
    void suggestedSelected(TfmeItemListItem* row);
};
