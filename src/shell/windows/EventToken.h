// MinGW has no EventToken.h, which WebView2.h includes; this is its one type.
#pragma once

typedef struct EventRegistrationToken {
  __int64 value;
} EventRegistrationToken;
