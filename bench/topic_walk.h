// SPDX-License-Identifier: MIT
// Every topic of every database of an open file, by topic number, in stored order.
#pragma once

#include "engine/engine.h"

template <typename Visit>
void ForEachTopic(ContextNumber first, Visit visit) {
  for (ContextNumber database = first; database != 0;) {
    BYTE info[kDatabaseInfoSize];
    if (GetDatabaseInfo(database, info, sizeof info) != 0) return;
    DatabaseRecord record{};
    UnpackDatabaseRecord(info, &record);
    WORD count = HeaderWord(record, kHeaderTopicCount);
    for (WORD t = 0; t < count && t < kTopicNumberForm; ++t)
      visit(MakeContextNumber(DatabaseHandleOf(database), static_cast<WORD>(kTopicNumberForm | t)));
    database = record.nextDatabase;
  }
}
