// A client of the simulated desktop's control socket: JSON lines, one reply
// line per request.
import net from 'node:net';
import { createInterface } from 'node:readline';

export async function connectControl(socketPath, log) {
  for (let attempt = 0; ; attempt++) {
    try {
      const socket = await new Promise((resolve, reject) => {
        const s = net.createConnection(socketPath, () => resolve(s));
        s.once('error', reject);
      });
      const replies = [];
      const waiting = [];
      createInterface({ input: socket }).on('line', (line) => {
        log(`sim → host     ${line}`);
        const w = waiting.shift();
        if (w) w(JSON.parse(line));
        else replies.push(JSON.parse(line));
      });
      return {
        request(op) {
          const line = JSON.stringify(op);
          log(`host → sim     ${line}`);
          socket.write(line + '\n');
          return new Promise((resolve) => waiting.push(resolve));
        },
        close() { socket.end(); },
      };
    } catch (error) {
      if (attempt > 100) throw error; // the widget creates the socket at start-up
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }
}
