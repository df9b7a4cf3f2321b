#ifndef VEDOLAN_SALVAGE_H
#define VEDOLAN_SALVAGE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
** Copies what can still be read of the SQLite database file `damaged` into the new file `out`:
** the schema and every row of every table that the file's pages still hold. Rows of pages that
** no table of the schema reaches go into the table `lost_table` of `out` (its columns: rootpgno,
** pgno, nfield, id, c0, c1, ...). The damaged file is only read.
**
** Returns 0 when done; otherwise SQLite's error code, with its message in `message` (cut to
** `message_size` bytes, always terminated).
*/
int vedolan_salvage_database(const char *damaged, const char *out, const char *lost_table,
                             char *message, size_t message_size);

#ifdef __cplusplus
}
#endif

#endif
