// The command mode: one command a line in, one answer line out; blank
// lines are skipped unanswered.
//
//   open N               _IPX_Open_Socket95(N)        -> open R
//   listen               _IPX_Start_Listening95()     -> listen R
//   target NNNNNNNN      _IPX_Get_Local_Target95(net) -> target R node=HEX12
//   send NODE DATA       _IPX_Send_Packet95 to NODE   -> send R
//   broadcast DATA       _IPX_Broadcast_Packet95      -> broadcast R
//   poll [MS]            _IPX_Get_Outstanding_Buffer95, again until a packet
//                        comes or MS milliseconds pass -> poll R [fields]
//   close [N]            _IPX_Close_Socket95(N, default 0) -> close R
//   connection           _IPX_Get_Connection_Number95 -> connection R
//   initialise           _IPX_Initialise              -> initialise R
//   shutdown             _IPX_Shut_Down95             -> shutdown R
//   spawn S              starts a program that runs S seconds, as hosts
//                        start theirs                 -> spawn 1 (0: failed)
//
// N is decimal or 0x-prefixed hex; NODE is 12 hex digits; DATA as in
// payload.h. R is the export's result. A delivered packet adds key=value
// fields, each the hex of its header bytes in buffer order: checksum length
// control type dest_net dest_node dest_socket src_net src_node src_socket
// data. Anything else is answered with "error ...".
#pragma once

#include <string>
#include <string_view>

#include "load/exports.h"
#include "common/packet.h"

namespace host {

class Session {
 public:
  explicit Session(const Exports& exports) : exports_(exports) {}
  std::string execute(std::string_view line);

 private:
  std::string open(std::string_view operands);
  std::string target(std::string_view operands);
  std::string send(std::string_view operands);
  std::string broadcast(std::string_view operands);
  std::string poll(std::string_view operands);
  std::string close(std::string_view operands);
  std::string spawn(std::string_view operands);
  std::string no_arguments(std::string_view name, std::string_view operands,
                           Corvid_No_Arguments call);

  const Exports& exports_;
  Buffer buffer_{};
};

}  // namespace host
