// Typed titles and the actions of a day, in any order, with the clock moving
// on between them: the store answers each with a new day, a rule refusal or a
// storage failure, and every day it publishes is in order.

#include "StoreDriver.h"

#include "core/Persistence/SQLiteTaskRepository.h"

using namespace brindo;
using namespace brindo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    FuzzClock clock;
    std::optional<TaskStore> store;
    try {
        store.emplace(SQLiteTaskRepository::inMemory(), fuzzDayClock(data.ConsumeBool()), clock.reader());
    } catch (const StorageError& error) {
        fail("a new database in memory opens", QString::fromUtf8(error.what()));
    }
    drive(*store, clock, data, 24, true);
    return 0;
}
