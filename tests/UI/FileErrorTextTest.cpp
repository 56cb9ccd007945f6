// The words the editor shows for a file it could not read or write: the
// file named, what is wrong in plain words by the record's kind, and the
// record's technical line kept as details.
#include "UI/CFileErrorText.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel;

namespace {

using Kind = CError::Kind;
using Access = CFileErrorText::Access;

// Checks the sentence alone, without details, for reading and for writing. The sentence names the
// file by its last path component and mentions the folder only where the folder matters.
TEST(FileErrorText, EachKindIsToldInPlainWordsAndNamesTheFile)
{
    // One path serves all rows: the part after the last slash, "x.cbf", is the file, and
    // "/home/user/banks" is the folder, shown without a closing slash.
    const CString path("/home/user/banks/x.cbf");
    // NoFolder, NoPermission and Unknown appear twice because their wording depends on the access:
    // a missing folder when reading is told by itself, while for writing the sentence adds that
    // the file could not be saved there.
    const struct {
        Kind kind;
        Access access;
        const char* text;
    } rows[] = {
        {Kind::Damaged, Access::Read, "The bank file \"x.cbf\" is damaged: its contents cannot be read."},
        {Kind::Incomplete, Access::Read, "The bank file \"x.cbf\" is incomplete: it ends before its contents do."},
        {Kind::WrongType, Access::Read, "\"x.cbf\" is not a bank file of this plug-in."},
        {Kind::NotFound, Access::Read, "The bank file \"x.cbf\" does not exist."},
        {Kind::NoFolder, Access::Read, "The folder \"/home/user/banks\" does not exist."},
        {Kind::NoPermission, Access::Read, "You have no permission to read the bank file \"x.cbf\"."},
        {Kind::Unknown, Access::Read, "The bank file \"x.cbf\" could not be loaded."},
        {Kind::NoFolder, Access::Write,
         "The folder \"/home/user/banks\" does not exist: the bank file \"x.cbf\" could not be saved there."},
        {Kind::NoPermission, Access::Write, "You have no permission to save \"x.cbf\" in the folder \"/home/user/banks\"."},
        {Kind::Unknown, Access::Write, "The bank file \"x.cbf\" could not be saved."},
        {Kind::DiskFull, Access::Write, "The disk is full: the bank file \"x.cbf\" could not be saved."},
    };
    for (const auto& r : rows) {
        // Names the row in a failure message, since all rows share the same expectation line.
        SCOPED_TRACE(r.text);
        // The word "bank" is put in front of "file" in the text, which lets the same sentences
        // serve other kinds of file, such as presets.
        EXPECT_EQ(CFileErrorText::sentence(r.kind, path, "bank", r.access).toStdString(), r.text);
    }
}

TEST(FileErrorText, TheTechnicalLineIsKeptAsDetails)
{
    // A null first argument starts a new error with no earlier cause, and classify() then gives it
    // the kind that selects the sentence.
    CError* cause = CError::classify(
            CError::add(nullptr, ZEL_HERE, CString("x"),
                        "Invalid CRC encountered when reading compressed data (expected 17563829, read 17563722)."),
            Kind::Damaged);
    // The technical line follows word for word after a blank line and "Details:". The source
    // position and the "x" passed to add() do not show up in it.
    EXPECT_EQ(CFileErrorText::describe(cause, CString("/tmp/x.cbf"), "bank", Access::Read).toStdString(),
              "The bank file \"x.cbf\" is damaged: its contents cannot be read.\n\nDetails: Invalid CRC encountered "
              "when reading compressed data (expected 17563829, read 17563722).");
    // describe() leaves the error with its caller, so the test has to release it.
    CError::release(cause);
    // No record: the sentence alone; a bare name has no folder.
    EXPECT_EQ(CFileErrorText::describe(nullptr, CString("x.cpf"), "preset", Access::Write).toStdString(),
              "The preset file \"x.cpf\" could not be saved.");
}

// A change the settings folder did not take: why, in a user's words, and
// the store's technical line after "Details:".
TEST(FileErrorText, StoreErrorsSayWhatHappenedInPlainWords)
{
    // In these rows the technical line comes back unchanged behind "Details:", while the sentence
    // before it depends on the kind. The wait of 10000 ms is told to the user as 10 seconds, and
    // the size in the TooLarge row is 3 bytes over the limit it names.
    const struct {
        Kind kind;
        const char* technical;
        const char* text;
    } rows[] = {
        {Kind::DiskFull, "Unable to write to file '/home/u/.config/K/shared-banks' (error 28).",
         "The disk is full: the change could not be stored in the settings folder. Make room on the disk, then try "
         "again.\n\nDetails: Unable to write to file '/home/u/.config/K/shared-banks' (error 28)."},
        {Kind::NoPermission, "Unable to open the lock file '/home/u/.config/K/shared-banks.lock' (error 30).",
         "The settings folder cannot be written: the change could not be stored.\n\nDetails: Unable to open the "
         "lock file '/home/u/.config/K/shared-banks.lock' (error 30)."},
        {Kind::Busy,
         "The settings record '/home/u/.config/K/shared-banks' stayed locked by another writer that made no progress "
         "for 10000 ms.",
         "Another window of the plug-in has kept its settings locked without any progress for 10 seconds: the change "
         "could not be stored. Close the plug-in's other windows, then try again.\n\nDetails: The settings record "
         "'/home/u/.config/K/shared-banks' stayed locked by another writer that made no progress for 10000 ms."},
        {Kind::TooLarge, "The preset library of 2147483650 bytes exceeds the 2147483647 bytes a record holds.",
         "The preset library is full: the change could not be stored. Delete banks you no longer need, or export "
         "them to bank files and then delete them, and try again.\n\nDetails: The preset library of 2147483650 "
         "bytes exceeds the 2147483647 bytes a record holds."},
        {Kind::NoFolder, "Could not create the settings folder \"/home/u/.config/K/\".",
         "The settings folder could not be created: the change could not be stored.\n\nDetails: Could not create "
         "the settings folder \"/home/u/.config/K/\"."},
        {Kind::Unknown, "Unable to replace file '/home/u/.config/K/shared-banks' (error 5).",
         "The change could not be stored in the settings folder.\n\nDetails: Unable to replace file "
         "'/home/u/.config/K/shared-banks' (error 5)."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.technical);
        // A fresh error is built for each row and released in the same pass, as describeStore()
        // does not take it over.
        CError* cause = CError::classify(CError::add(nullptr, ZEL_HERE, CString("x"), r.technical), r.kind);
        EXPECT_EQ(CFileErrorText::describeStore(cause).toStdString(), r.text);
        CError::release(cause);
    }
}

// A record's file that is there and cannot be read: the change is refused,
// and the message names the file, its folder and what to look at.
TEST(FileErrorText, AStoreErrorOfAnUnreadableFileNamesIt)
{
    // This text has the same form as other store errors; what sets the case apart are the two
    // fields filled in below.
    CError* cause = CError::add(nullptr, ZEL_HERE, CString("x"),
                                "Unable to open file '/home/u/.config/K/shared-banks' for reading (error 13).");
    cause->kind = Kind::Unreadable;
    // The subject carries the full path of the file concerned. The message shows it in two parts,
    // "shared-banks" as the file and "/home/u/.config/K" as the folder, so the user knows where to
    // check the permissions.
    cause->subject = CString("/home/u/.config/K/shared-banks");
    // The text must also say that the change was not stored and that the file was left alone, so
    // that a user does not take the old settings for lost.
    EXPECT_EQ(CFileErrorText::describeStore(cause).toStdString(),
              "The settings file \"shared-banks\" in the folder \"/home/u/.config/K\" cannot be read: check its "
              "permissions. The change was not stored, and the file is left as it is.\n\nDetails: Unable to open "
              "file '/home/u/.config/K/shared-banks' for reading (error 13).");
    CError::release(cause);
}

} // namespace
