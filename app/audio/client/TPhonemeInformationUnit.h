// TPhonemeInformation: the phoneme table kept in memory for the whole run, so that an (accent,
// phoneme value) pair turns into a name, pictures and a vowel/consonant kind without asking the
// database again. Loaded once after the database is open.
#pragma once

#include <QImage>
#include <QList>
#include <QString>

class TDatabaseOperations;

struct TPhonemeRec {
    int Id = -1;
    int AccentId = -1;
    int Value = 0;
    QString Name;
    QString PictureFile;  // the pictures folder + the stored file name
    QString MouthFile;
    QString Kind;  // "Vowel" or "Consonant"
};
using TPhonemeRecs = QList<TPhonemeRec>;

class TPhonemeInformation {
  public:
    // Loads the table through the operations (by default the program's dtmOperations). The
    // pictures folder defaults to the program folder + "Data/PhonemeImages/"; it ends in "/".
    explicit TPhonemeInformation(TDatabaseOperations* operations = nullptr,
                                 const QString& picturesFolder = QString());
    ~TPhonemeInformation();
    TPhonemeInformation(const TPhonemeInformation&) = delete;
    TPhonemeInformation& operator=(const TPhonemeInformation&) = delete;

    // Empties the table and reads it again; false when the database could not be read (the
    // table is then empty).
    bool Load();

    int Find(int accent, int value) const;  // index of the first match, or -1
    QString PictureFile(int accent, int value) const;
    // The picture in the "Small" folder beside it; empty when not found or without a picture.
    QString SmallPictureFile(int accent, int value) const;
    QString PhonemeName(int accent, int value) const;
    QString MouthFile(int accent, int value) const;
    // 1 vowel, 0 consonant, -1 not found.
    int IsVowel(int accent, int value) const;
    // Appends a copy of every record of the accent, in table order.
    void PhonemesOfAccent(int accent, TPhonemeRecs& out) const;

    const TPhonemeRecs& Records() const { return records; }
    QString PicturesFolder() const { return folder; }

    // The picture in the file; when the file is missing or unreadable, a plain placeholder of
    // the given size (light grey with a darker frame), never a null image.
    static QImage LoadPicture(const QString& fileName, int placeholderSize = 64);
    static bool PictureExists(const QString& fileName);

  private:
    TDatabaseOperations* ops;
    QString folder;
    TPhonemeRecs records;
};

// The program's one table while it exists, else null.
extern TPhonemeInformation* PhonemeInformation;
