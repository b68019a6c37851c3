// DictionaryScreen: looks up the course's words by their spelling. Step 1: the learner types some
// letters and says whether the word begins with, contains or ends with them; the search runs
// once he pauses typing. Step 2: choosing a word of the matches opens it for practice, with the
// matches as the practice list.
#pragma once

#include <QFrame>
#include <QList>
#include <QTimer>

#include <functional>

#include "data/Database.h"
#include "data/QueryRows.h"
#include "screens/feedback/PracticeServices.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace varnolt {

class GradientPanel;
class RecordListView;

class DictionaryScreen : public QFrame {
    Q_OBJECT
  public:
    // The pause after the last key before the search runs.
    static constexpr int kSearchDelayMs = 1000;

    explicit DictionaryScreen(const PracticeServices& services, QWidget* parent = nullptr);
    ~DictionaryScreen() override;

    // The way in: the list's columns (with the definition when asked), a search for what the box
    // holds, and the focus in the search box.
    void showDictionary(bool definitionColumn);

    // Runs the search for the box's text now (an empty box only empties the list).
    void search();
    // The text was edited: the search waits for the pause.
    void searchTextEdited();

    Database::LikeMode criterion() const;
    void setCriterion(Database::LikeMode mode);

    const QList<ScoredItemRow>& matches() const { return m_matches; }
    // How many searches reached the database since the screen was made.
    int searchesRun() const { return m_searchesRun; }

    // A match was chosen: the matches shown and the chosen word's item id.
    std::function<void(const QList<ScoredItemRow>& matches, int itemId)> onOpenWord;

    QLineEdit* edt;
    QRadioButton* rbBegins;
    QRadioButton* rbContains;
    QRadioButton* rbEnds;
    RecordListView* listView;
    QTimer tmr;

  private:
    QString text(const char* key, const char* defaultText) const;
    int accentId() const;

    PracticeServices m_services;
    GradientPanel* m_background;
    QButtonGroup* m_criteria;
    bool m_definitionColumn = false;
    QList<ScoredItemRow> m_matches;
    int m_searchesRun = 0;
};

}  // namespace varnolt
