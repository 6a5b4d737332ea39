/*
 * Exports the module's C entry, which returns a new QtHttpFetch owned by the caller.
 */
#include "platform/Http/NetworkModule.h"

#include "platform/Http/QtHttpFetch.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT brindo::HttpFetch* brindoMakeHttpFetch()
{
    return new brindo::QtHttpFetch();
}
