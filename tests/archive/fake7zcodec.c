/* A stand-in codec library for the archive tests: it has the exports of the
   7-Zip codec library but reports version 16.02, which the kit refuses. */

#include <stdint.h>
#include <string.h>
#include <wchar.h>

typedef struct
{
    uint16_t vt, reserved1, reserved2, reserved3;
    uint64_t value;
} PropVariant;

int32_t GetModuleProp(uint32_t id, PropVariant *value)
{
    memset(value, 0, sizeof(*value));
    value->vt = 19; /* VT_UI4 */
    value->value = id == 0 ? 0 : ((16u << 16) | 2u);
    return 0;
}

int32_t CreateObject(const void *classId, const void *iid, void **object)
{
    (void)classId;
    (void)iid;
    *object = 0;
    return (int32_t)0x80004001u;
}

int32_t GetNumberOfFormats(uint32_t *count)
{
    *count = 0;
    return 0;
}

int32_t GetHandlerProperty2(uint32_t format, uint32_t id, PropVariant *value)
{
    (void)format;
    (void)id;
    memset(value, 0, sizeof(*value));
    return 0;
}

wchar_t *SysAllocString(const wchar_t *text)
{
    (void)text;
    return 0;
}

void SysFreeString(wchar_t *text)
{
    (void)text;
}
