// The module kivo_pq: PostgreSQL's client library for the row writers (db/PqApi.h).
#include "db/PqApi.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const kivo::db::PqApi *kivo_pq_api() {
  static const kivo::db::PqApi api{
      &PQtransactionStatus, &PQstatus,       &PQconsumeInput, &PQerrorMessage, &PQexec,
      &PQprepare,           &PQexecPrepared, &PQgetResult,    &PQresultStatus, &PQresultErrorField,
      &PQntuples,           &PQgetvalue,     &PQcmdTuples,    &PQclear,
  };
  return &api;
}
