#pragma once

#include "dberror.h"

#include <QString>

#include <optional>

namespace vedolan {

class Database;

// What the barcode of a label names: a detail of a stored order ("D-" order key "-" position in
// the order's list, two digits at least: "D-1234-07") or an offcut ("O-" its identity: "O-17").
// Both stay true while the order is stored and the offcut is in the base: an order's number may
// repeat, its key does not; an offcut's number changes with every merge, its identity does not.
enum class CodeKind { Detail, Offcut };
struct PieceCode
{
    CodeKind kind = CodeKind::Detail;
    int zakazNo = 0;  // a detail's order
    int position = 0; // a detail's place in its order's list, from 1
    int ident = 0;    // an offcut's identity
};

// Empty when there is no key (an order never stored: its label gets no barcode).
QString detailCode(int zakazNo, int position);
// Empty for an offcut without an identity.
QString offcutCode(int ident);
// The code of a text read by a scanner (spaces around it and the letter case do not matter);
// nothing when it is no code of these two forms.
std::optional<PieceCode> parsePieceCode(const QString &text);

// What the database says about a code.
struct ScannedPiece
{
    PieceCode code;
    // The detail's order and the detail.
    QString number;
    QString orderName;
    QString name;
    QString articul;
    int height = 0;
    int width = 0;
    int count = 0; // pieces of the detail in a set, or of the offcut in the base
    // The offcut: its material, its row's number, and whether it is in the base (else a
    // calculation of the order zakazNo obtained it and no ledger has stored it yet).
    int materialId = 0;
    QString material;
    int addId = 0;
    bool inBase = true;
};
// Nothing when the code names nothing stored: no such order or detail, an identity never
// given, or an offcut no longer in the base.
DbResult<std::optional<ScannedPiece>> findPiece(Database &db, const PieceCode &code);

// What is told about a code read, by the window and the command line.
QString barcodeCaption();
QString badCodeMessage(const QString &text);
QString pieceNotFoundMessage(const QString &text);
QString notAnOffcutMessage(const QString &text);
QString offcutNotStoredMessage(const ScannedPiece &piece);
QString offcutMaterialNotListedMessage(const ScannedPiece &piece);

} // namespace vedolan
