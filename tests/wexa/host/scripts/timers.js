// Timers run in the order of their due time; those due at the same time in
// the order they were set. Timers set in one go here are due in the order
// they are set, but for "late", set first and due well after the others.
// exit: 0
// out: a0,b10,b10-second,args pq,c30,late,tick1,tick2,tick3
const order = [];
setTimeout(() => {
    order.push("late");
    let ticks = 0;
    const interval = setInterval(() => {
        order.push("tick" + (++ticks));
        if (ticks === 3) {
            clearInterval(interval);
            setTimeout(() => {
                console.log(order.join(","));
                wexa.exit(0);
            }, 30);
        }
    }, 10);
}, 500);
setTimeout(() => order.push("a0"), 0);
setTimeout(() => order.push("b10"), 10);
setTimeout(() => order.push("b10-second"), 10);
const cleared = setTimeout(() => order.push("cleared"), 10);
clearTimeout(cleared);
setTimeout((x, y) => order.push("args " + x + y), 20, "p", "q");
// A timer cleared by one that runs before it does not run.
let victim = 0;
setTimeout(() => clearTimeout(victim), 30);
setTimeout(() => order.push("c30"), 30);
victim = setTimeout(() => order.push("victim"), 30);
