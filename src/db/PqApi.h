// PostgreSQL's client library as the row writers use it, reached through the module kivo_pq: the
// functions of libpq the program calls, in a table the module fills with the library's own. Only
// the library's types come from its header here; nothing of it is linked until the module loads.
#pragma once

#include <QString>

#include <libpq-fe.h>

namespace kivo::db {

struct PqApi {
  PGTransactionStatusType (*PQtransactionStatus)(const PGconn *);
  ConnStatusType (*PQstatus)(const PGconn *);
  int (*PQconsumeInput)(PGconn *);
  char *(*PQerrorMessage)(const PGconn *);
  PGresult *(*PQexec)(PGconn *, const char *);
  PGresult *(*PQprepare)(PGconn *, const char *, const char *, int, const Oid *);
  PGresult *(*PQexecPrepared)(PGconn *, const char *, int, const char *const *, const int *, const int *, int);
  PGresult *(*PQgetResult)(PGconn *);
  ExecStatusType (*PQresultStatus)(const PGresult *);
  char *(*PQresultErrorField)(const PGresult *, int);
  int (*PQntuples)(const PGresult *);
  char *(*PQgetvalue)(const PGresult *, int, int);
  char *(*PQcmdTuples)(PGresult *);
  void (*PQclear)(PGresult *);
};

// The module's table, loaded on the first call; nullptr with the reason in `problem` (which names
// the module) when it cannot be loaded. Safe from any thread.
const PqApi *LoadPqApi(QString *problem = nullptr);

}  // namespace kivo::db
