// Every component test sees the page's style sheet, so a look is read as the page draws it
// (getComputedStyle), not from a style attribute.
import styles from '../src/styles.css?raw';

const sheet = document.createElement('style');
sheet.textContent = styles;
document.head.append(sheet);
