// The ten driver calls as a game declares them, to import them from a
// stand-in driver's import library; never called, only imported.
#pragma once

extern "C" {
int _IPX_Broadcast_Packet95(void*, int);
int _IPX_Start_Listening95();
int _IPX_Shut_Down95();
int _IPX_Send_Packet95(void*, void*, int, void*, void*);
int _IPX_Open_Socket95(int);
int _IPX_Initialise();
int _IPX_Get_Outstanding_Buffer95(void*);
int _IPX_Get_Local_Target95(void*, void*, void*, void*);
int _IPX_Get_Connection_Number95();
int _IPX_Close_Socket95(int);
}

// Takes the address of each, so that the link imports all ten.
inline void* const ipx_calls[] = {
    reinterpret_cast<void*>(&_IPX_Broadcast_Packet95),
    reinterpret_cast<void*>(&_IPX_Start_Listening95),
    reinterpret_cast<void*>(&_IPX_Shut_Down95),
    reinterpret_cast<void*>(&_IPX_Send_Packet95),
    reinterpret_cast<void*>(&_IPX_Open_Socket95),
    reinterpret_cast<void*>(&_IPX_Initialise),
    reinterpret_cast<void*>(&_IPX_Get_Outstanding_Buffer95),
    reinterpret_cast<void*>(&_IPX_Get_Local_Target95),
    reinterpret_cast<void*>(&_IPX_Get_Connection_Number95),
    reinterpret_cast<void*>(&_IPX_Close_Socket95),
};
