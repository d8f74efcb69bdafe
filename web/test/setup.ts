// Every component test sees the page's style sheet, so a look is read as the page draws it
// (getComputedStyle), not from a style attribute. Its fixed colours are written out in place
// (styleSheet.ts), since jsdom reads no `var()` in a colour.
import styles from '../src/styles.css?raw';
import { withFixedProperties } from './styleSheet';

const sheet = document.createElement('style');
sheet.textContent = withFixedProperties(styles);
document.head.append(sheet);
