#!/usr/bin/python3
"""An independent Modbus RTU peer for the Apogee end-to-end test: a pymodbus 3.0 server whose
holding registers 0 and 1 hold the float PAR given on the command line (big-endian words).

usage: modbus_server.py PTY PAR
"""
import struct
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer

port, par = sys.argv[1], float(sys.argv[2])
high, low = struct.unpack(">HH", struct.pack(">f", par))
regs = [high, low] + [0] * 40
# Without zero_mode, register 0 would read the block's second value.
slave = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, regs), zero_mode=True)
StartSerialServer(context=ModbusServerContext(slaves={1: slave}, single=False),
                  framer=ModbusRtuFramer, port=port, baudrate=19200, parity="N", timeout=0.1)
