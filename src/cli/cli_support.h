#pragma once

#include "core/imaging/dib_graphic.h"

#include <QString>
#include <QStringList>

// Helpers shared by the subcommands of vellumio-cli.
namespace cli {

// Writes a line (a line end is added) to standard output or standard error, in UTF-8.
void out(const QString &line);
void err(const QString &line);

// Reports a failure on standard error ("vellumio-cli : <text>") and returns `code`.
int fail(int code, const QString &text);

// Arguments of a subcommand: positional ones, "-o FILE" and "--help".
struct Arguments {
    QStringList positional;
    QString output;
    bool help = false;
    QString error; // not empty when the arguments could not be read
};
Arguments parse(const QStringList &args, bool acceptsOutput);

// Reads an image file (BMP, JPEG, PNG, TIFF, GIF, PBM/PGM/PPM, told by its content) within the
// readers' limits. The resolution the file records is kept; 96 dots per inch when it records
// none. Of a file of several pages or frames the first is read, and the tool says so.
bool readImage(const QString &path, TDibGraphic &image, QString *error);

// Page `index` (0 for the first) of an image file, read as readImage() reads the first.
bool readImagePage(const QString &path, int index, TDibGraphic &image, QString *error);

// The pages of an image file that make pages of a document: every page of a TIFF file, the first
// frame of anything else (the frames of an animation are not pages). 1 when it cannot be told.
int documentPages(const QString &path);

// Arguments of the commands "NAME FILE.pdf PAGE -o IMAGE": checks them and registers the writers.
// Returns CliDone with `pdf`, `page` and `output` set, or the exit code after reporting why.
int parsePdfPageArguments(const QStringList &args, const QString &command, QString &pdf, int &page, QString &output);

// Registers every file writer (BMP, JPG, JPEG, PNG, TIF, TIFF, PDF) once.
void registerWriters();

} // namespace cli
