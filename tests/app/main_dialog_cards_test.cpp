// The dialog's save onto real SD card images, FAT32 or exFAT, that
// tests/support/with_card_images.sh mounts (SONVEXA_CARD and
// SONVEXA_CARD_PROTECTED; skipped without them), and onto its card that
// changes a byte of what it is given (SONVEXA_CARD_LYING).  Each conversion goes the
// user's way: the card chosen in the drive list, 変換する, the dialog's
// questions answered, the folder the picker proposes taken, and the shared
// Convert command's save.  After each one the card holds exactly the files
// expected, byte for byte what the same conversion writes onto an ordinary
// disk, and no temporary file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <map>
#include <vector>

#include "app/main_dialog.h"
#include "support/dialog_harness.h"
#include "support/riff_builder.h"

namespace {

// Where the drive list shows the cards.
constexpr char kCardMount[] = "/media/user/SDCARD";
constexpr char kProtectedMount[] = "/media/user/PROTECTED";
constexpr char kLyingMount[] = "/media/user/LYING";
constexpr qint64 kMiB = 1 << 20;
constexpr qsizetype kOpeningBytes = 882000;

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read)");
}

// Every file and folder under `root`, relative to it, sorted; hidden ones
// (a temporary file) too.
QStringList Entries(const QString& root) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(root).relativeFilePath(it.next());
  entries.sort();
  return entries;
}

// A 16-bit mono WAV at 44.1 kHz of a whole-numbered tone, so that songs of
// different tones give different bytes.
bool WriteSong(const QString& path, int seconds, double frequency) {
  const std::vector<std::int16_t> second = riff::Sine16(frequency, 44100, 44100, 0.4);
  std::vector<std::int16_t> samples;
  for (int i = 0; i < seconds; ++i) samples.insert(samples.end(), second.begin(), second.end());
  const std::string image = riff::Wave16(riff::Pcm(1, 44100, 16), samples);
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(image.data(), qint64(image.size())) == qint64(image.size());
}

// What the program writes to standard error while it lives: the notes of
// the conversion and the details of its boxes.
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    file_ = std::tmpfile();
    if (saved_ < 0 || file_ == nullptr || ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
      qFatal("cannot capture standard error");
    }
  }
  ~StandardErrorCapture() { Release(); }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  // Puts standard error back; what was written meanwhile, line by line.
  QStringList Lines() {
    Release();
    std::rewind(file_);
    QByteArray text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
      text.append(buffer, qsizetype(got));
    }
    return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
  }

 private:
  void Release() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

// Fills the card, then frees `room` bytes again; the filler's name.  fusefat
// reports no size, so the card is filled until a write fails.
QString FillCardBut(const QString& card, qint64 room) {
  const QString filler = card + "/filler.bin";
  const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return {};
  const std::vector<char> chunk(kMiB, '\xaa');
  off_t size = 0;
  for (ssize_t written = 1; written > 0; size += written) {
    written = ::write(fd, chunk.data(), chunk.size());
    if (written < 0) break;
  }
  const bool shrunk = ::ftruncate(fd, size - room) == 0;
  return ::close(fd) == 0 && shrunk ? filler : QString();
}

}  // namespace

class MainDialogCardsTest : public QObject {
  Q_OBJECT

  QString card_;        // the mounted cards
  QString protected_;
  QString lying_;       // empty without python3-fusepy
  QString fileSystem_;  // "FAT32" or "exFAT"
  QStringList fresh_;   // what the fresh card shows (fusefat lists its label)
  QTemporaryDir songs_;
  std::map<QString, QByteArray> sounds_;  // what each song gives on an ordinary disk
  std::unique_ptr<DialogHarness> h_;
  QStringList seen_;    // the boxes and pickers of the last conversion

  QString Song(const QString& name) const { return songs_.filePath(name + ".wav"); }

  // The dialog with both cards in USB card readers; the folders of the fake
  // mounts are links to the real ones.
  void Open() {
    h_ = std::make_unique<DialogHarness>();
    const std::string type = fileSystem_ == "FAT32" ? "vfat" : "exfat";
    std::vector<std::pair<const char*, QString>> cards = {{kCardMount, card_},
                                                          {kProtectedMount, protected_}};
    if (!lying_.isEmpty()) cards.emplace_back(kLyingMount, lying_);
    int disk = 0;
    for (const auto& [mountPoint, real] : cards) {
      const std::string name = std::string("sd") + char('b' + disk);
      const std::string major = "8:" + std::to_string(16 * (disk + 1));
      const std::string partition = "8:" + std::to_string(16 * (disk + 1) + 1);
      h_->volumes.AddDisk(name, major, FakeVolumeTree::DiskKind::UsbCardReader);
      h_->volumes.AddPartition(name, name + "1", partition);
      h_->volumes.AddMount({.mountPoint = mountPoint, .device = partition, .fsType = type,
                            .source = "/dev/" + name + "1", .reachable = false});
      const std::filesystem::path folder =
          h_->volumes.Root() / std::filesystem::path(mountPoint).relative_path();
      std::filesystem::create_directories(folder.parent_path());
      std::filesystem::create_directory_symlink(QFile::encodeName(real).toStdString(), folder);
      ++disk;
    }
    h_->Open();
    h_->ChooseModel("KM520S");
    h_->boxes.whileShowing = [this](const os::MessageBoxRequest& box) {
      QString line = "box " + Q(box.text);
      // Why a save or a folder failed: the file, the step and the system's
      // words; free room, which varies, as N.
      if (box.icon == os::MessageIcon::Error || Q(box.text).startsWith("保存")) {
        line += " — " + Shorter(QString::fromStdString(box.detail.ToText()));
      }
      seen_ << line;
    };
    // The user takes the folder that the picker proposes; the picker gives
    // it without a final "/".
    h_->pickers.whilePicking = [this] {
      const FolderPickRequest& request = h_->pickers.folderPicks.back().request;
      seen_ << "picker at " + Shorter(request.startFolder);
      h_->pickers.folderAnswers.push_back(QUrl::fromLocalFile(QDir::cleanPath(request.startFolder)));
    };
  }

  // `text` with the cards' roots as "{card}" and "{protected}", the songs'
  // folder as "{songs}", and the number of free bytes as N.
  QString Shorter(QString text) const {
    text.replace(Q(h_->volumes.RootTextOf(kCardMount)), "{card}/");
    text.replace(Q(h_->volumes.RootTextOf(kProtectedMount)), "{protected}/");
    if (!lying_.isEmpty()) text.replace(Q(h_->volumes.RootTextOf(kLyingMount)), "{lying}/");
    text.replace(songs_.path(), "{songs}");
    text.replace(QRegularExpression("[0-9]+ bytes free"), "N bytes free");
    return text;
  }

  // Converts a song by 変換する onto the card at `mount` (none: the song's
  // own folder), as a user sound or opening sound, answering the boxes in
  // turn (OK after the last), and waits for the summary box.
  void Convert(const QString& song, const char* mount, bool opening,
               const QList<os::MessageAnswer>& answers = {}) {
    seen_.clear();
    h_->pickers.folderPicks.clear();
    h_->boxes.answers.assign(answers.begin(), answers.end());
    if (mount != nullptr) h_->ChooseDrive(h_->volumes.RootTextOf(mount));
    QTest::mouseClick(opening ? h_->OpeningRadio() : h_->UserSoundRadio(), Qt::LeftButton);
    h_->PathEdit()->setText(Song(song));
    QTest::mouseClick(h_->ConvertButton(), Qt::LeftButton);
    h_->WaitForConversion();
  }

  // What the dialog writes for `song` onto an ordinary disk.
  QByteArray Reference(const QString& song, bool opening) {
    Convert(song, nullptr, opening);
    const QString written = songs_.filePath(opening ? "opening.dat" : "usersound.dat");
    const QByteArray sound = ReadAll(written);
    QFile::remove(written);
    return sound;
  }

  // The card holds `files` (path: content, null for any) and their folders,
  // besides what it held when `fresh`, and nothing else.
  void CheckCard(const QString& card, const std::map<QString, QByteArray>& files,
                 const QStringList& fresh) {
    QStringList expected = fresh;
    for (const auto& [path, content] : files) {
      expected << path;
      if (path.contains('/')) expected << path.section('/', 0, 0);
      if (!content.isNull()) QCOMPARE(ReadAll(card + "/" + path), content);
    }
    expected.removeDuplicates();
    expected.sort();
    QCOMPARE(Entries(card), expected);
  }

 private slots:
  void initTestCase() {
    card_ = qEnvironmentVariable("SONVEXA_CARD");
    protected_ = qEnvironmentVariable("SONVEXA_CARD_PROTECTED");
    lying_ = qEnvironmentVariable("SONVEXA_CARD_LYING");
    fileSystem_ = qEnvironmentVariable("SONVEXA_CARD_FS");
    if (card_.isEmpty() || protected_.isEmpty()) {
      QSKIP("no card images: run under tests/support/with_card_images.sh");
    }
    fresh_ = Entries(card_);
    QVERIFY(songs_.isValid());
    const std::pair<const char*, std::pair<int, double>> songs[] = {
        {"short", {3, 440}}, {"long", {5, 660}}, {"full", {40, 220}}, {"other full", {40, 330}}};
    for (const auto& [name, shape] : songs) QVERIFY(WriteSong(Song(name), shape.first, shape.second));
    Open();
    for (const auto& [name, shape] : songs) {
      sounds_[name] = Reference(name, false);
      QCOMPARE(seen_, (QStringList{"picker at {songs}", "box 出力が完了しました"}));
    }
    QCOMPARE(sounds_["full"].size(), 2646000);
    h_.reset();
  }

  void init() {
    for (const QString& entry : QDir(card_).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
      if (fresh_.contains(entry)) continue;
      const QString path = card_ + "/" + entry;
      QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }
    Open();
  }

  void cleanup() { h_.reset(); }

  // The temporary files that ended saves left in the folder go at the next
  // save, which says so on standard error; one whose lock a running save
  // holds stays.
  void leftoversOfEndedSaves() {
    QVERIFY(QDir(card_).mkdir("usersound"));
    const QString folder = card_ + "/usersound/";
    const QByteArray left(1000, 'x');
    for (const char* name : {".sonvexa-0123abcd.tmp", ".sonvexa-89abcdef.tmp"}) {
      QFile file(folder + name);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write(left) == left.size());
    }
    const int held = ::open(QFile::encodeName(folder + ".sonvexa-89abcdef.tmp").constData(),
                            O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    StandardErrorCapture standardError;
    Convert("short", kCardMount, false);
    QStringList notes;
    for (const QString& line : standardError.Lines()) notes << Shorter(line);
    ::close(held);
    QCOMPARE(seen_, (QStringList{"picker at {card}/usersound/", "box 出力が完了しました"}));
    QVERIFY2(notes.contains("removed {card}/usersound/.sonvexa-0123abcd.tmp (1000 bytes), the "
                            "temporary file of a save that never ended"),
             qPrintable(notes.join(" | ")));
    CheckCard(card_,
              {{"usersound/usersound.dat", sounds_["short"]},
               {"usersound/.sonvexa-89abcdef.tmp", left}},
              fresh_);
  }

  // A card that changes a byte of what it is given: the saved sound is read
  // back before it takes the old one's place, so the save fails and names
  // the byte, and the card keeps what it had, without a temporary file.
  void readBackFromALyingCard() {
    if (lying_.isEmpty()) QSKIP("no lying card (python3-fusepy)");
    const int at = qEnvironmentVariableIntValue("SONVEXA_CARD_LYING_BYTE");
    const auto written = std::uint8_t(sounds_["short"].at(at));
    const QString why = QString("{lying}/usersound/usersound.dat: read back: byte %1 reads 0x%2, "
                                "0x%3 was written")
                            .arg(at)
                            .arg(written ^ 0xff, 2, 16, QChar('0'))
                            .arg(written, 2, 16, QChar('0'));
    const QString failed = "box 保存したファイルを確認できません — " + why;
    for (const QString& entry : QDir(lying_).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::NoDotAndDotDot)) {
      QVERIFY(QDir(lying_ + "/" + entry).removeRecursively());
    }
    Convert("short", kLyingMount, false, {os::MessageAnswer::Ok});
    QCOMPARE(seen_, (QStringList{"box usersoundフォルダを作成しますか?",
                                 "picker at {lying}/usersound/", failed,
                                 "box 出力に失敗しました"}));
    CheckCard(lying_, {{"usersound", {}}}, {});

    // The old sound, as the card gives it back, stays after a replacement.
    QFile old(lying_ + "/usersound/usersound.dat");
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(sounds_["long"]) == sounds_["long"].size());
    old.close();
    const QByteArray before = ReadAll(old.fileName());
    Convert("short", kLyingMount, false, {os::MessageAnswer::Ok});
    QCOMPARE(seen_, (QStringList{"picker at {lying}/usersound/",
                                 "box usersound.datは既に存在します。\n上書きしますか?", failed,
                                 "box 出力に失敗しました"}));
    CheckCard(lying_, {{"usersound/usersound.dat", before}}, {});
  }

  // The usersound folder made after the dialog's question, then the file
  // replaced after its question, by the same bytes, more, fewer, or kept
  // when the user declines.
  void folderMadeThenReplaced() {
    const QString done = "box 出力が完了しました";
    const QString failed = "box 出力に失敗しました";
    const QString picker = "picker at {card}/usersound/";
    const QString overwrite = "box usersound.datは既に存在します。\n上書きしますか?";
    struct Row {
      const char* what;
      const char* song;
      os::MessageAnswer answer;
      QStringList seen;
      const char* onCard;
    };
    const Row rows[] = {
        {"new file in a new folder", "short", os::MessageAnswer::Ok,
         {"box usersoundフォルダを作成しますか?", picker, done}, "short"},
        {"the same sound again", "short", os::MessageAnswer::Ok, {picker, overwrite, done}, "short"},
        {"a longer sound", "long", os::MessageAnswer::Ok, {picker, overwrite, done}, "long"},
        {"a shorter sound", "short", os::MessageAnswer::Ok, {picker, overwrite, done}, "short"},
        {"replacement declined", "long", os::MessageAnswer::Cancel, {picker, overwrite, failed},
         "short"},
    };
    for (const Row& row : rows) {
      Convert(row.song, kCardMount, false, {row.answer});
      QVERIFY2(seen_ == row.seen, qPrintable(QString(row.what) + ": " + seen_.join(" | ")));
      CheckCard(card_, {{"usersound/usersound.dat", sounds_[row.onCard]}}, fresh_);
    }
  }

  // On a card with less room than both sounds take, the old one stays and
  // the dialog says why; a sound that fits alone is written, and once there
  // is room the replacement goes through.
  void nearlyFullCard() {
    const QString done = "box 出力が完了しました";
    const QString overwrite = "box usersound.datは既に存在します。\n上書きしますか?";
    QVERIFY(QDir(card_).mkdir("usersound"));
    Convert("full", kCardMount, false);
    QCOMPARE(seen_.last(), done);
    const QString filler = FillCardBut(card_, 3 * kMiB / 2);
    QVERIFY(!filler.isEmpty());

    Convert("other full", kCardMount, false);
    // exFAT cannot reserve room but reports it free; fusefat reports no size
    // and answers the write that finds the card full with EPERM.
    const QString why = fileSystem_ == "exFAT"
                            ? "not enough room: 2646000 bytes needed, N bytes free (the old file "
                              "stays until the new one is complete, so both must fit)"
                            : "Operation not permitted";
    QCOMPARE(seen_, (QStringList{"picker at {card}/usersound/", overwrite,
                                 "box 保存ファイルに書き込めません — {card}/usersound/usersound.dat: " + why,
                                 "box 出力に失敗しました"}));
    CheckCard(card_, {{"usersound/usersound.dat", sounds_["full"]}, {"filler.bin", {}}}, fresh_);

    Convert("other full", kCardMount, true);
    QCOMPARE(seen_, (QStringList{"box openingフォルダを作成しますか?", "picker at {card}/opening/", done}));
    QVERIFY(QFile::remove(filler));
    Convert("other full", kCardMount, false);
    QCOMPARE(seen_, (QStringList{"picker at {card}/usersound/", overwrite, done}));
    CheckCard(card_,
              {{"usersound/usersound.dat", sounds_["other full"]},
               {"opening/opening.dat", sounds_["other full"].first(kOpeningBytes)}},
              fresh_);
  }

  // A card whose write-protect switch is on: neither the folder nor the
  // file can be made, nor the file replaced, and each box says why.
  void writeProtectedCard() {
    const QStringList before = Entries(protected_);
    QVERIFY(before.contains("usersound/usersound.dat"));
    const QByteArray old = ReadAll(protected_ + "/usersound/usersound.dat");
    const QString readOnly = "Read-only file system";

    Convert("short", kProtectedMount, false);
    QCOMPARE(seen_, (QStringList{"picker at {protected}/usersound/",
                                 "box usersound.datは既に存在します。\n上書きしますか?",
                                 "box 保存ファイルが開けません — {protected}/usersound/usersound.dat: " + readOnly,
                                 "box 出力に失敗しました"}));
    Convert("short", kProtectedMount, true);
    QCOMPARE(seen_, (QStringList{"box openingフォルダを作成しますか?",
                                 "box フォルダが作成できませんでした — {protected}/opening: mkdir: " + readOnly,
                                 "picker at {protected}/",
                                 "box 保存ファイルが開けません — {protected}/opening.dat: " + readOnly,
                                 "box 出力に失敗しました"}));
    QCOMPARE(Entries(protected_), before);
    QCOMPARE(ReadAll(protected_ + "/usersound/usersound.dat"), old);
  }
};

QTEST_MAIN(MainDialogCardsTest)
#include "main_dialog_cards_test.moc"
