/*
** SQLite with its recovery extension, compiled into this one translation unit with every SQLite
** function and variable kept static: the programs also load the system's SQLite (Qt's driver
** uses it), and nothing here may take the place of its functions. Only the entry point of
** salvage.h leaves this file.
*/
#define SQLITE_API static
#define SQLITE_ENABLE_DBPAGE_VTAB 1
#define SQLITE_OMIT_LOAD_EXTENSION 1
#define SQLITE_DEFAULT_MEMSTATUS 0

/* The extension's one function without SQLITE_API: declared static before its definition. */
typedef struct sqlite3 sqlite3;
typedef struct sqlite3_recover sqlite3_recover;
static sqlite3_recover *recoverInit(sqlite3 *, const char *, const char *,
                                    int (*)(void *, const char *), void *);

#include "sqlite3r.c"

#include "salvage.h"

static int salvageFailed(int rc, const char *text, char *message, size_t message_size)
{
  if( message && message_size>0 ){
    sqlite3_snprintf((int)(message_size>0x7fffffff ? 0x7fffffff : message_size), message, "%s",
                     text ? text : sqlite3_errstr(rc));
  }
  return rc;
}

int vedolan_salvage_database(const char *damaged, const char *out, const char *lost_table,
                             char *message, size_t message_size)
{
  sqlite3 *db = 0;
  sqlite3_recover *recover = 0;
  int rowids = 1;
  int rc;

  if( message && message_size>0 ) message[0] = 0;
  rc = sqlite3_open_v2(damaged, &db, SQLITE_OPEN_READONLY, 0);
  if( rc!=SQLITE_OK ){
    rc = salvageFailed(rc, db ? sqlite3_errmsg(db) : 0, message, message_size);
    sqlite3_close(db);
    return rc;
  }
  recover = sqlite3_recover_init(db, "main", out);
  if( recover==0 ){
    sqlite3_close(db);
    return salvageFailed(SQLITE_NOMEM, 0, message, message_size);
  }
  sqlite3_recover_config(recover, SQLITE_RECOVER_LOST_AND_FOUND, (void *)lost_table);
  sqlite3_recover_config(recover, SQLITE_RECOVER_ROWIDS, &rowids);
  sqlite3_recover_run(recover);
  rc = sqlite3_recover_errcode(recover);
  if( rc!=SQLITE_OK ) salvageFailed(rc, sqlite3_recover_errmsg(recover), message, message_size);
  if( sqlite3_recover_finish(recover)!=SQLITE_OK && rc==SQLITE_OK ){
    rc = SQLITE_ERROR;
    salvageFailed(rc, 0, message, message_size);
  }
  sqlite3_close(db);
  return rc;
}
